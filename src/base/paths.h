// Path rules of both flavours as pure string functions. The Windows flavour: "\" separates
// ("/" is accepted on input), absolute paths have a drive letter, colon and separator or begin
// with two separators (UNC), and comparisons ignore letter case. The POSIX flavour: "/"
// separates, a backslash is an ordinary character, absolute paths begin with "/", and
// comparisons keep case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class PathFlavour { windows, posix };

char pathSeparator(PathFlavour flavour);
bool isSeparator(PathFlavour flavour, char c);
bool isAbsolutePath(PathFlavour flavour, std::string_view path);

// The volume part: "C:" or "\\server\share" on Windows, empty on POSIX.
std::string_view volumeName(PathFlavour flavour, std::string_view path);

// Lexical cleaning: separators normalised and collapsed, "." elements dropped, ".." removing
// the element before it, a trailing separator dropped except on a root. The empty path cleans
// to ".".
std::string cleanPath(PathFlavour flavour, std::string_view path);
// Joins the non-empty elements with the separator and cleans the result.
std::string joinPath(PathFlavour flavour, std::string_view a, std::string_view b);
// The folder part of a path, cleaned ("." when there is none).
std::string parentPath(PathFlavour flavour, std::string_view path);
// The last element after cleaning (trailing separators dropped).
std::string baseName(PathFlavour flavour, std::string_view path);

// True when `path` is `parent` or lies below it, after cleaning; Windows compares lower-cased.
bool inside(PathFlavour flavour, std::string_view parent, std::string_view path);

// The key under which two paths count as the same: lower-cased on Windows, as written on POSIX.
std::string pathCompareKey(PathFlavour flavour, std::string_view path);

}  // namespace corvane
