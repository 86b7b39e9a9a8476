/*
 * Turns a Win32 error code into an Error. systemMessage gives the system's text, errorKindOf sorts
 * the code into a coarse ErrorKind, and osError joins operation, path and text into one message
 * that carries that kind. lastOsError reads GetLastError, so it must run before any other Win32
 * call can replace the code.
 */
#include "platform/windows/os_error.h"

#include "platform/windows/wide_text.h"

namespace corvane {
namespace {

// Tries the English text first, as the system's English wording is what logs and tests expect;
// falls back to the user's language.
std::wstring formatSystemMessage(DWORD code) {
  const DWORD flags =
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
  // A message longer than 512 characters makes FormatMessageW return 0, so it is treated like a
  // code without text.
  wchar_t buffer[512];
  // Language 0 leaves the choice of language to the system when no US English text is found.
  for (DWORD language : {DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD(0)}) {
    DWORD n = FormatMessageW(flags, nullptr, code, language, buffer, DWORD(std::size(buffer)), nullptr);
    if (n > 0) return std::wstring(buffer, n);
  }
  return {};
}

}  // namespace

std::string systemMessage(DWORD code) {
  std::wstring text = formatSystemMessage(code);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  // A code without system text is named by its decimal value; for example, 0x2000ABCD becomes
  // "winapi error #536914893".
  if (text.empty()) return "winapi error #" + std::to_string(code);
  return toUtf8(text);
}

ErrorKind errorKindOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return ErrorKind::notFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::alreadyExists;
    case ERROR_ACCESS_DENIED:
      return ErrorKind::permissionDenied;
    case ERROR_DIRECTORY:
      return ErrorKind::notDirectory;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return ErrorKind::invalidArgument;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorKind::noSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::busy;
    default:
      return ErrorKind::other;
  }
}

Error osError(std::string_view op, std::string_view path, DWORD code) {
  std::string message(op);
  // An empty path adds no extra space: op "pipe" gives "pipe: <text>".
  if (!path.empty()) {
    message += ' ';
    message += path;
  }
  message += ": ";
  message += systemMessage(code);
  return Error(std::move(message), errorKindOf(code));
}

Error lastOsError(std::string_view op, std::string_view path) {
  return osError(op, path, GetLastError());
}

Error invalidArgumentError(std::string_view op, std::string_view path) {
  return Error(std::string(op) + " " + std::string(path) + ": invalid argument",
               ErrorKind::invalidArgument);
}

}  // namespace corvane
