/*
 * Table-driven tests of the string-only path functions for both flavours: cleaning, joining,
 * splitting into parent, base and volume, absoluteness, containment and comparison keys. Shared
 * cases are written with "/" and converted per flavour, while Windows-specific cases cover drives,
 * UNC shares, device prefixes and guards that stop a rewritten relative path from reading as a
 * drive or device. SCOPED_TRACE names the input of each failing row.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

constexpr PathFlavour kWindows = PathFlavour::windows;
constexpr PathFlavour kPosix = PathFlavour::posix;

// Only "/" is rewritten, so a POSIX path comes back unchanged and any backslash already in a case
// stays as written.
std::string nativeSeparators(PathFlavour flavour, std::string path) {
  for (char& c : path) {
    if (c == '/') c = pathSeparator(flavour);
  }
  return path;
}

struct PathCase {
  const char* in;
  const char* want;
};

// Cleaning that reads the same in both flavours, written with "/" separators.
TEST(CleanPath, CollapsesDotsAndSeparatorsInBothFlavours) {
  // ".." above the start of a relative path is kept, while a root absorbs it ("/../abc" gives
  // "/abc"). "..." and "..b" are ordinary names. In "abc/def/../../../ghi/jkl/../../../mno", two
  // ".." remove def and abc, the third stays as "..", ghi and jkl are added and removed again, the
  // next ".." makes "../..", then mno follows.
  const PathCase cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"a/b/c/", "a/b/c"},
      {".", "."},
      {"./", "."},
      {"..", ".."},
      {"../../abc", "../../abc"},
      {"/", "/"},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/../../././../def", "../../def"},
      {"a/.../b", "a/.../b"},
      {"a/..b/c", "a/..b/c"},
  };
  for (PathFlavour flavour : {kWindows, kPosix}) {
    for (const PathCase& c : cases) {
      SCOPED_TRACE(std::string(c.in) + (flavour == kWindows ? " (windows)" : " (posix)"));
      // Both sides are converted, so on Windows the backslash forms are compared.
      EXPECT_EQ(cleanPath(flavour, nativeSeparators(flavour, c.in)), nativeSeparators(flavour, c.want));
    }
  }
}

TEST(CleanPath, WindowsVolumesAndRoots) {
  // "\\i\..\c$" is unchanged because the UNC volume runs to the second separator after the server,
  // making ".." the share name. "//abc//" keeps its doubled end: the volume is "\\abc\" and the
  // rest cleans to "\". After a device prefix the next component belongs to the volume, so ".."
  // cannot climb past "\\?\C:\". In "1:\x\..", the output bytes still match the input at their
  // positions, so no ".\" guard is added.
  const PathCase cases[] = {
      {"c:", "c:."},
      {"c:\\", "c:\\"},
      {"D:/Data//Docs/", "D:\\Data\\Docs"},
      {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      {"c:\\abc\\def\\..\\..", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"c:\\b:\\..\\..\\..\\d", "c:\\d"},
      {"\\", "\\"},
      {"/", "\\"},
      {"\\\\NAS\\Share", "\\\\NAS\\Share"},
      {"\\\\NAS\\Share\\", "\\\\NAS\\Share\\"},
      {"//NAS/Share/", "\\\\NAS\\Share\\"},
      {"\\\\host\\share\\foo\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {"\\\\i\\..\\c$", "\\\\i\\..\\c$"},
      {"//abc//", "\\\\abc\\\\"},
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\a\\..\\..\\b", "\\\\?\\C:\\b"},
      {"\\\\.\\C:\\\\\\a", "\\\\.\\C:\\a"},
      {"\\\\?\\UNC\\nas\\share\\a\\..\\..", "\\\\?\\UNC\\nas\\share\\"},
      {"\\\\.\\UNC\\nas\\share", "\\\\.\\UNC\\nas\\share"},
      // A rewritten relative path must not come to read as a drive or a device path.
      {"a/../c:", ".\\c:"},
      {"a\\..\\c:\\a", ".\\c:\\a"},
      {"a/../../c:", "..\\c:"},
      {".\\c:", ".\\c:"},
      {"foo:bar", "foo:bar"},
      {"/a/../?" "?/a", "\\.\\?" "?\\a"},
      // A digit is no drive letter.
      {"1:\\x\\..", "1:"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanPath(kWindows, c.in), c.want);
    // Cleaning every expected value again must leave it unchanged.
    EXPECT_EQ(cleanPath(kWindows, c.want), c.want);  // a clean path stays as it is
  }
}

TEST(CleanPath, PosixKeepsBackslashesAndCollapsesLeadingSlashes) {
  // A backslash is part of a name on POSIX, so "a\b" is one element that ".." removes and
  // "C:\x\.." stays as written. Leading "//" collapses to "/", unlike a Windows UNC start.
  const PathCase cases[] = {
      {"//abc", "/abc"},         {"///abc//", "/abc"},       {"a\\b/../c", "c"},
      {"C:\\x\\..", "C:\\x\\.."}, {"/a\\..\\b/./c", "/a\\..\\b/c"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanPath(kPosix, c.in), c.want);
  }
}

TEST(JoinPath, JoinsAndCleans) {
  struct Case { PathFlavour flavour; const char* a; const char* b; const char* want; };
  const Case cases[] = {
      {kWindows, "directory", "file", "directory\\file"},
      {kWindows, "C:\\Windows\\", "System32", "C:\\Windows\\System32"},
      {kWindows, "C:\\Windows\\", "", "C:\\Windows"},
      {kWindows, "C:\\", "Windows", "C:\\Windows"},
      {kWindows, "C:", "a\\b", "C:a\\b"},
      {kWindows, "C:", "", "C:."},
      {kWindows, "C:", "\\a", "C:\\a"},
      {kWindows, "C:.", "a", "C:a"},
      {kWindows, "\\\\host\\share", "foo", "\\\\host\\share\\foo"},
      {kWindows, "//host/share", "foo/bar", "\\\\host\\share\\foo\\bar"},
      {kWindows, "\\", "a", "\\a"},
      {kWindows, "\\", "\\\\a\\b", "\\a\\b"},
      {kWindows, "\\\\", "a", "\\\\a"},
      {kWindows, "a:\\b\\c", "x\\..\\y:\\..\\..\\z", "a:\\b\\z"},
      {kWindows, "\\", "?" "?\\a", "\\.\\?" "?\\a"},
      {kWindows, "D:\\Restore", "Docs\\a.txt", "D:\\Restore\\Docs\\a.txt"},
      {kWindows, "D:\\Restore", "..\\x", "D:\\x"},
      {kWindows, "", "", ""},
      {kWindows, "", "a\\", "a"},
      {kPosix, "/srv", "a/b", "/srv/a/b"},
      {kPosix, "/srv/", "/a", "/srv/a"},
      {kPosix, "/", "a\\b", "/a\\b"},
      {kPosix, "a", "", "a"},
      {kPosix, "", "", ""},
      {kPosix, "/srv", "../x", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    EXPECT_EQ(joinPath(c.flavour, c.a, c.b), c.want);
  }
}

TEST(PathParts, ParentBaseAndVolume) {
  struct Case {
    PathFlavour flavour;
    const char* in;
    const char* parent;
    const char* base;
    const char* volume;
  };
  // A bare drive has parent "D:." and base ".". A UNC share is its own parent, and a root keeps
  // its trailing separator. The base name of a root is the separator. volumeName returns the input
  // slice without normalising ("//NAS/Share").
  const Case cases[] = {
      {kWindows, "D:\\Data\\Docs", "D:\\Data", "Docs", "D:"},
      {kWindows, "D:\\Data\\Docs\\", "D:\\Data", "Docs", "D:"},
      {kWindows, "D:/Data", "D:\\", "Data", "D:"},
      {kWindows, "D:\\", "D:\\", "\\", "D:"},
      {kWindows, "D:", "D:.", ".", "D:"},
      {kWindows, "\\\\NAS\\Share", "\\\\NAS\\Share", "\\", "\\\\NAS\\Share"},
      {kWindows, "\\\\NAS\\Share\\", "\\\\NAS\\Share\\", "\\", "\\\\NAS\\Share"},
      {kWindows, "\\\\NAS\\Share\\a", "\\\\NAS\\Share\\", "a", "\\\\NAS\\Share"},
      {kWindows, "//NAS/Share/a", "\\\\NAS\\Share\\", "a", "//NAS/Share"},
      {kWindows, "\\\\?\\C:\\a", "\\\\?\\C:\\", "a", "\\\\?\\C:"},
      {kWindows, "\\\\?\\UNC\\nas\\share\\a", "\\\\?\\UNC\\nas\\share\\", "a", "\\\\?\\UNC\\nas\\share"},
      {kWindows, "file", ".", "file", ""},
      {kWindows, "", ".", ".", ""},
      {kPosix, "/srv/data/", "/srv", "data", ""},
      {kPosix, "/srv", "/", "srv", ""},
      {kPosix, "/", "/", "/", ""},
      {kPosix, "a\\b", ".", "a\\b", ""},
      {kPosix, "C:\\x", ".", "C:\\x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parentPath(c.flavour, c.in), c.parent);
    EXPECT_EQ(baseName(c.flavour, c.in), c.base);
    EXPECT_EQ(volumeName(c.flavour, c.in), c.volume);
  }
}

TEST(IsAbsolutePath, DriveWithSeparatorOrTwoLeadingSeparators) {
  struct Case { PathFlavour flavour; const char* path; bool want; };
  // A drive letter needs a separator after its colon. One leading separator is not absolute on
  // Windows, but any two are, even "\\" alone. A digit is not a drive letter.
  const Case cases[] = {
      {kWindows, "D:\\Data", true},      {kWindows, "d:/Data", true},
      {kWindows, "D:\\", true},          {kWindows, "\\\\NAS\\Share", true},
      {kWindows, "//NAS/Share", true},   {kWindows, "\\\\?\\C:\\x", true},
      {kWindows, "\\\\", true},          {kWindows, "D:Data", false},
      {kWindows, "D:", false},           {kWindows, "\\x", false},
      {kWindows, "/x", false},           {kWindows, "", false},
      {kWindows, "1:\\x", false},        {kWindows, "Data", false},
      {kPosix, "/", true},               {kPosix, "/srv/data", true},
      {kPosix, "srv", false},            {kPosix, "", false},
      {kPosix, "\\\\NAS\\Share", false}, {kPosix, "C:\\x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isAbsolutePath(c.flavour, c.path), c.want);
  }
}

TEST(Inside, ComparesCleanedPathsIgnoringCaseOnWindows) {
  struct Case { const char* parent; const char* path; bool want; };
  // Both paths are cleaned and lower-cased before the prefix test, and the prefix must end at a
  // separator ("Data" against "Data2"). Cleaning first is why "D:\Data\..\Other" is not inside
  // "D:\Data". Lower-casing also covers non-ASCII letters such as Ữ and Ä.
  const Case cases[] = {
      {"E:\\Backups", "E:\\", false},
      {"E:\\", "E:\\Backups", true},
      {"D:\\", "D:\\", true},
      {"D:\\Data", "D:\\Data2", false},
      {"D:\\Data", "D:\\Data", true},
      {"D:\\DATA", "d:\\data\\x", true},
      {"D:\\Data\\", "D:/Data/x/y", true},
      {"D:\\Data\\..\\Other", "d:\\other\\x", true},
      {"D:\\Data\\x\\..", "D:\\Data", true},
      {"D:\\Data", "D:\\Data\\..\\Other", false},
      {"D:\\Data", "E:\\Data", false},
      {"\\\\NAS\\Share\\", "\\\\nas\\share\\a", true},
      {"\\\\NAS\\Share", "\\\\nas\\share\\a", true},
      {"\\\\NAS\\Share", "\\\\NAS\\Share2\\a", false},
      {"\\\\NAS\\Share", "\\\\NAS\\Other", false},
      {"D:\\DỮ LIỆU", "d:\\dữ liệu\\Ảnh", true},
      {"D:\\Ärger", "d:\\ärger", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " | " + c.path);
    EXPECT_EQ(inside(kWindows, c.parent, c.path), c.want);
  }
}

TEST(Inside, ComparesAsWrittenOnPosix) {
  struct Case { const char* parent; const char* path; bool want; };
  // Case counts on POSIX, and a backslash is part of a name, so "/a\b" is a sibling of "/a", not a
  // child.
  const Case cases[] = {
      {"/srv", "/srv/x", true},     {"/srv", "/SRV/x", false},      {"/", "/srv", true},
      {"/srv", "/srv2", false},     {"/srv/", "/srv", true},        {"/srv", "/", false},
      {"/a\\b", "/a\\b/c", true},   {"/a", "/a\\b", false},         {"/srv/x/..", "/srv/y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " | " + c.path);
    EXPECT_EQ(inside(kPosix, c.parent, c.path), c.want);
  }
}

TEST(PathCompareKey, LowerCasesOnlyOnWindows) {
  // Non-ASCII capitals such as Ả are lower-cased too, not only ASCII.
  EXPECT_EQ(pathCompareKey(kWindows, "Docs/ẢNH.JPG"), "docs/ảnh.jpg");
  EXPECT_EQ(pathCompareKey(kPosix, "Docs/ẢNH.JPG"), "Docs/ẢNH.JPG");
}

}  // namespace
}  // namespace corvane
