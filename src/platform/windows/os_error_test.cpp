/*
 * Checks errorKindOf through osError, including two codes that fall through to other. Also checks
 * the exact message shape, with and without a path. Messages are compared against systemMessage's
 * own text, so the test holds in any system language.
 */
#include "platform/windows/os_error.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WindowsOsError, MapsSystemCodesToKinds) {
  struct Case {
    DWORD code;
    ErrorKind want;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, ErrorKind::notFound},        {ERROR_PATH_NOT_FOUND, ErrorKind::notFound},
      {ERROR_FILE_EXISTS, ErrorKind::alreadyExists},      {ERROR_ALREADY_EXISTS, ErrorKind::alreadyExists},
      {ERROR_ACCESS_DENIED, ErrorKind::permissionDenied}, {ERROR_DIRECTORY, ErrorKind::notDirectory},
      {ERROR_INVALID_NAME, ErrorKind::invalidArgument},   {ERROR_INVALID_PARAMETER, ErrorKind::invalidArgument},
      {ERROR_DISK_FULL, ErrorKind::noSpace},              {ERROR_HANDLE_DISK_FULL, ErrorKind::noSpace},
      {ERROR_SHARING_VIOLATION, ErrorKind::busy},         {ERROR_LOCK_VIOLATION, ErrorKind::busy},
      {ERROR_DIR_NOT_EMPTY, ErrorKind::other},            {ERROR_NOT_READY, ErrorKind::other},
  };
  for (const Case& c : cases) {
    // One test covers every case, so the trace names the code that failed.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(osError("open", "C:\\x", c.code).kind(), c.want);
  }
}

TEST(WindowsOsError, MessageIsOperationPathAndSystemTextWithoutLineBreak) {
  std::string text = systemMessage(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  // The path goes into the message byte for byte, non-ASCII UTF-8 included; osError does not
  // convert it.
  EXPECT_EQ(osError("open", "C:\\Data\\\xC3\xBC.txt", ERROR_FILE_NOT_FOUND).message(),
            "open C:\\Data\\\xC3\xBC.txt: " + text);
  EXPECT_EQ(osError("pipe", "", ERROR_FILE_NOT_FOUND).message(), "pipe: " + text);
}

TEST(WindowsOsError, CodeWithoutSystemTextIsNamedByNumber) {
  // The customer bit marks a code that the system has no message for.
  EXPECT_EQ(systemMessage(0x2000ABCD), "winapi error #536914893");
}

}  // namespace
}  // namespace corvane
