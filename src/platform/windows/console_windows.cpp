// Standard streams, arguments and environment on Win32, all as UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/windows/wide_text.h"

namespace corvane {
namespace {

// Loops because WriteFile may write less than asked. Each call is capped at 1 GiB to fit a DWORD,
// and a zero-byte write counts as failure so the loop cannot spin.
bool writeAll(DWORD stream, std::string_view text) {
  HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD count = static_cast<DWORD>(std::min<size_t>(text.size(), 1 << 30));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), count, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool writeStderr(std::string_view text) { return writeAll(STD_ERROR_HANDLE, text); }
bool writeStdout(std::string_view text) { return writeAll(STD_OUTPUT_HANDLE, text); }

// The narrow argv is in the ANSI code page and loses characters; the wide command line does not.
std::vector<std::string> programArguments(int, char**) {
  // argc and argv are ignored; the wide command line is split again here, and a failed split gives
  // an empty list.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string environmentVariable(const std::string& name) {
  auto wideName = toWide(name);
  // A name that is empty, holds a NUL or is not valid text is never looked up and yields an empty
  // string.
  if (!wideName || wideName->empty() || wideName->find(L'\0') != std::wstring::npos) return {};
  std::wstring value(256, L'\0');
  for (;;) {
    // On success n is the length without the NUL; if the buffer is short, n is the size needed, so
    // the loop grows to it and retries. An unset variable and an empty value both give an empty
    // string.
    DWORD n = GetEnvironmentVariableW(wideName->c_str(), value.data(), DWORD(value.size()));
    if (n == 0) return {};
    if (n < value.size()) {
      value.resize(n);
      return toUtf8(value);
    }
    value.resize(n);
  }
}

void prepareConsole() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace corvane
