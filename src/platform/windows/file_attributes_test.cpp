/*
 * Checks the reparse-tag table case by case and the time conversion in both directions, including
 * rounding toward the earlier tick and saturation at the int64 limits.
 */
#include "platform/windows/file_attributes.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(KindOf, OnlyLinkingReparseTagsMakeALink) {
  constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr DWORD folder = FILE_ATTRIBUTE_DIRECTORY;
  struct Case {
    DWORD attributes;
    DWORD tag;
    FileKind want;
  };
  // Covers a tag ignored without the reparse attribute, a dedup tag keeping the entry's own type,
  // and an unrecognised tag staying a reparse point.
  const Case cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0, FileKind::regular},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0, FileKind::regular},
      {folder, 0, FileKind::directory},
      {folder, IO_REPARSE_TAG_SYMLINK, FileKind::directory},  // a tag without the attribute
      {reparse, IO_REPARSE_TAG_SYMLINK, FileKind::symlink},
      {reparse | folder, IO_REPARSE_TAG_SYMLINK, FileKind::symlink},
      {reparse | folder, IO_REPARSE_TAG_MOUNT_POINT, FileKind::reparsePoint},
      {reparse, 0x9000601A, FileKind::reparsePoint},  // a cloud placeholder
      {reparse, kReparseTagDedup, FileKind::regular},
      {reparse | folder, kReparseTagDedup, FileKind::directory},
      {reparse, kReparseTagAfUnix, FileKind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.attributes << " " << c.tag);
    EXPECT_EQ(kindOf(c.attributes, c.tag), c.want);
  }
}

FILETIME fileTime(uint64_t ticks) { return FILETIME{DWORD(ticks), DWORD(ticks >> 32)}; }
uint64_t ticksOf(FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

TEST(FileTime, ConvertsBetween1601TicksAndUnixNanos) {
  constexpr uint64_t epoch = 116444736000000000;  // 1970-01-01 in ticks since 1601
  struct Case {
    uint64_t ticks;
    int64_t nanos;
  };
  // Each case must hold both ways. epoch - 92233720368547758 ticks is -9223372036854775800 ns,
  // only 8 above INT64_MIN, so it still fits.
  const Case cases[] = {
      {epoch, 0},
      {epoch + 1, 100},
      {epoch - 1, -100},
      {epoch + 17000000000000000, 1700000000000000000},
      {epoch - 92233720368547758, -9223372036854775800},  // 1677, near the int64 limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nanos);
    EXPECT_EQ(unixNanosFromFileTime(fileTime(c.ticks)), c.nanos);
    EXPECT_EQ(ticksOf(fileTimeFromUnixNanos(c.nanos)), c.ticks);
  }
}

TEST(FileTime, RoundsNanosDownToTheTickAndSaturatesOutsideTheInt64Range) {
  // 199 ns floors to 1 tick past the epoch, and -1 ns to the tick just before it.
  EXPECT_EQ(ticksOf(fileTimeFromUnixNanos(199)), 116444736000000001u);
  EXPECT_EQ(ticksOf(fileTimeFromUnixNanos(-1)), 116444735999999999u);
  // -9223372036854775808 / 100 truncates to -92233720368547758 with remainder -8, so flooring
  // takes one tick more.
  EXPECT_EQ(ticksOf(fileTimeFromUnixNanos(INT64_MIN)), 116444736000000000u - 92233720368547759u);
  // Tick 1 lies far before 1677, so it saturates to INT64_MIN; the largest tick count saturates to
  // INT64_MAX.
  EXPECT_EQ(unixNanosFromFileTime(fileTime(1)), INT64_MIN);
  EXPECT_EQ(unixNanosFromFileTime(fileTime(UINT64_MAX)), INT64_MAX);
}

}  // namespace
}  // namespace corvane
