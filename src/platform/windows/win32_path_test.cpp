/*
 * Table tests for win32Path. Absolute paths come back cleaned and prefixed, with trailing
 * separators dropped except after a drive root. Relative, drive-relative and already-prefixed
 * paths keep their ".." segments and only have "/" swapped for "\".
 */
#include "platform/windows/win32_path.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Win32Path, PrefixesAbsolutePathsAfterCleaningThem) {
  struct Case {
    const char* path;
    const wchar_t* want;
  };
  const Case cases[] = {
      {"C:\\Data\\file.txt", L"\\\\?\\C:\\Data\\file.txt"},
      {"c:/Data/./sub/../file.txt", L"\\\\?\\c:\\Data\\file.txt"},
      {"D:\\", L"\\\\?\\D:\\"},
      {"D:\\folder\\", L"\\\\?\\D:\\folder"},
      {"\\\\nas\\share\\dir", L"\\\\?\\UNC\\nas\\share\\dir"},
      {"//nas/share/dir/", L"\\\\?\\UNC\\nas\\share\\dir"},
      {"\\\\?\\C:\\as\\..\\given", L"\\\\?\\C:\\as\\..\\given"},
      {"relative/dir\\x", L"relative\\dir\\x"},
      {"..\\up\\..\\again", L"..\\up\\..\\again"},
      {"C:drive-relative", L"C:drive-relative"},
      {"Z\xC3\xBCrich/\xE6\x97\xA5\xF0\x9F\x98\x80", L"Z\u00FCrich\\\u65E5\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = win32Path("open", c.path);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Win32Path, RefusesNulAndInvalidUtf8AsInvalidArgument) {
  // The explicit length 6 keeps the embedded NUL, where a plain literal would end the string.
  const std::string cases[] = {std::string("C:\\a\0b", 6), std::string("bad\xFF")};
  for (const std::string& path : cases) {
    auto got = win32Path("open", path);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), ErrorKind::invalidArgument);
    EXPECT_EQ(got.error().message(), "open " + path + ": invalid argument");
  }
}

}  // namespace
}  // namespace corvane
