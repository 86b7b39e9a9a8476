/*
 * Converts between UTF-8 and UTF-16 in two Win32 calls: one asks for the needed length, and one
 * converts into a string of exactly that size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace corvane {

std::optional<std::wstring> toWide(std::string_view text) {
  if (text.empty()) return std::wstring();
  // The Win32 calls take int lengths, so longer input is refused instead of being cut.
  if (text.size() > INT_MAX) return std::nullopt;
  int length = static_cast<int>(text.size());
  int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
  return wide;
}

std::string toUtf8(std::wstring_view text) {
  // An empty result means either empty input or a failed conversion.
  if (text.empty() || text.size() > INT_MAX) return {};
  int length = static_cast<int>(text.size());
  int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

}  // namespace corvane
