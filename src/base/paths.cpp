#include "base/paths.h"

#include "base/unicode.h"

namespace corvane {
namespace {

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `path` begins with `prefix` ignoring ASCII case, any separator matching a
// separator, and the prefix is followed by a separator or the end.
bool hasPrefixFold(std::string_view path, std::string_view prefix) {
  const PathFlavour w = PathFlavour::windows;
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (isSeparator(w, prefix[i]) ? !isSeparator(w, path[i]) : upperAscii(prefix[i]) != upperAscii(path[i])) {
      return false;
    }
  }
  return path.size() == prefix.size() || isSeparator(w, path[prefix.size()]);
}

// The length of a UNC volume whose server begins at `start`: up to the separator that ends
// the share name.
size_t uncLength(std::string_view path, size_t start) {
  int separators = 0;
  for (size_t i = start; i < path.size(); ++i) {
    if (isSeparator(PathFlavour::windows, path[i]) && ++separators == 2) return i;
  }
  return path.size();
}

size_t windowsVolumeLength(std::string_view path) {
  const PathFlavour w = PathFlavour::windows;
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) return 2;
  if (path.empty() || !isSeparator(w, path[0])) return 0;
  if (hasPrefixFold(path, "\\\\.\\UNC") || hasPrefixFold(path, "\\\\?\\UNC")) {
    return uncLength(path, 8);
  }
  // Device paths (\\.\X, \\?\X, \??\X): the component after the prefix belongs to the
  // volume, so \\?\C:\ keeps its root separator.
  if (hasPrefixFold(path, "\\\\.") || hasPrefixFold(path, "\\\\?") || hasPrefixFold(path, "\\??")) {
    if (path.size() == 3) return 3;
    for (size_t i = 4; i < path.size(); ++i) {
      if (isSeparator(w, path[i])) return i;
    }
    return path.size();
  }
  if (path.size() >= 2 && isSeparator(w, path[1])) return uncLength(path, 2);
  return 0;
}

size_t volumeLength(PathFlavour flavour, std::string_view path) {
  return flavour == PathFlavour::windows ? windowsVolumeLength(path) : 0;
}

std::string withNativeSeparators(PathFlavour flavour, std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (isSeparator(flavour, c)) c = pathSeparator(flavour);
  }
  return out;
}

// The cleaned part after the volume. `changed` tells whether any byte written differs from
// the input at its position: only a rewritten path can have turned into something that reads
// as a volume.
struct CleanBuffer {
  std::string_view input;
  std::string out;
  bool changed = false;

  void append(char c) {
    if (out.size() >= input.size() || input[out.size()] != c) changed = true;
    out += c;
  }
};

bool isDotElement(PathFlavour flavour, std::string_view path, size_t r, size_t dots) {
  for (size_t i = 0; i < dots; ++i) {
    if (r + i >= path.size() || path[r + i] != '.') return false;
  }
  return r + dots == path.size() || isSeparator(flavour, path[r + dots]);
}

// Collapses separators, drops "." elements and lets ".." remove the element before it; a
// relative path keeps the ".." elements that reach above its start.
CleanBuffer cleanElements(PathFlavour flavour, std::string_view path) {
  const char sep = pathSeparator(flavour);
  CleanBuffer buf{path};
  const bool rooted = isSeparator(flavour, path[0]);
  size_t r = 0, dotdot = 0;
  if (rooted) {
    buf.append(sep);
    r = dotdot = 1;
  }
  while (r < path.size()) {
    if (isSeparator(flavour, path[r])) {
      ++r;
    } else if (isDotElement(flavour, path, r, 1)) {
      ++r;
    } else if (isDotElement(flavour, path, r, 2)) {
      r += 2;
      if (buf.out.size() > dotdot) {
        size_t w = buf.out.size() - 1;
        while (w > dotdot && !isSeparator(flavour, buf.out[w])) --w;
        buf.out.resize(w);
      } else if (!rooted) {
        if (!buf.out.empty()) buf.append(sep);
        buf.append('.');
        buf.append('.');
        dotdot = buf.out.size();
      }
    } else {
      if (buf.out.size() != (rooted ? 1u : 0u)) buf.append(sep);
      for (; r < path.size() && !isSeparator(flavour, path[r]); ++r) buf.append(path[r]);
    }
  }
  if (buf.out.empty()) buf.append('.');
  return buf;
}

// Keeps a relative result from reading as a drive ("a\..\c:" must not become "c:") or as a
// device path ("\a\..\??\c:" must not become "\??\c:").
void guardRelativeResult(std::string& out) {
  for (char c : out) {
    if (isSeparator(PathFlavour::windows, c)) break;
    if (c == ':') {
      out.insert(0, ".\\");
      return;
    }
  }
  if (out.size() >= 3 && out[0] == '\\' && out[1] == '?' && out[2] == '?') out.insert(0, "\\.");
}

}  // namespace

char pathSeparator(PathFlavour flavour) { return flavour == PathFlavour::windows ? '\\' : '/'; }

bool isSeparator(PathFlavour flavour, char c) {
  return c == '/' || (flavour == PathFlavour::windows && c == '\\');
}

bool isAbsolutePath(PathFlavour flavour, std::string_view path) {
  if (flavour == PathFlavour::posix) return path.starts_with('/');
  const PathFlavour w = PathFlavour::windows;
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSeparator(w, path[2])) {
    return true;
  }
  return path.size() >= 2 && isSeparator(w, path[0]) && isSeparator(w, path[1]);
}

std::string_view volumeName(PathFlavour flavour, std::string_view path) {
  return path.substr(0, volumeLength(flavour, path));
}

std::string cleanPath(PathFlavour flavour, std::string_view path) {
  const size_t volLen = volumeLength(flavour, path);
  std::string volume = withNativeSeparators(flavour, path.substr(0, volLen));
  const std::string_view rest = path.substr(volLen);
  if (rest.empty()) {
    // A bare UNC volume names the share itself; a bare drive names its current folder.
    const bool unc = volLen > 1 && isSeparator(flavour, path[0]) && isSeparator(flavour, path[1]);
    return unc ? volume : volume + ".";
  }
  CleanBuffer buf = cleanElements(flavour, rest);
  if (flavour == PathFlavour::windows && volLen == 0 && buf.changed) guardRelativeResult(buf.out);
  return volume + buf.out;
}

std::string joinPath(PathFlavour flavour, std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : cleanPath(flavour, b);
  if (b.empty()) return cleanPath(flavour, a);
  std::string joined(a);
  if (flavour == PathFlavour::windows && isSeparator(flavour, joined.back())) {
    // Leading separators of `b` would otherwise turn "\" + "\x" into a UNC path.
    while (!b.empty() && isSeparator(flavour, b.front())) b.remove_prefix(1);
    if (joined.size() == 1 && b.starts_with("??") && (b.size() == 2 || isSeparator(flavour, b[2]))) {
      joined += ".\\";
    }
  } else if (flavour == PathFlavour::windows && joined.back() == ':') {
    // "C:" + "f" stays relative to the drive's current folder: "C:f".
  } else {
    joined += pathSeparator(flavour);
  }
  joined += b;
  return cleanPath(flavour, joined);
}

std::string parentPath(PathFlavour flavour, std::string_view path) {
  const std::string cleaned = cleanPath(flavour, path);
  const size_t volLen = volumeLength(flavour, cleaned);
  size_t end = cleaned.size();
  while (end > volLen && !isSeparator(flavour, cleaned[end - 1])) --end;
  const std::string volume = cleaned.substr(0, volLen);
  const std::string dir = cleanPath(flavour, std::string_view(cleaned).substr(volLen, end - volLen));
  if (dir == "." && volLen > 2) return volume;  // a UNC share is its own parent
  return volume + dir;
}

std::string baseName(PathFlavour flavour, std::string_view path) {
  const std::string cleaned = cleanPath(flavour, path);
  std::string_view rest = cleaned;
  while (!rest.empty() && isSeparator(flavour, rest.back())) rest.remove_suffix(1);
  rest.remove_prefix(volumeLength(flavour, rest));
  const size_t last = rest.find_last_of(flavour == PathFlavour::windows ? "\\/" : "/");
  if (last != std::string_view::npos) rest.remove_prefix(last + 1);
  return rest.empty() ? std::string(1, pathSeparator(flavour)) : std::string(rest);
}

bool inside(PathFlavour flavour, std::string_view parent, std::string_view path) {
  const std::string p = pathCompareKey(flavour, cleanPath(flavour, parent));
  const std::string c = pathCompareKey(flavour, cleanPath(flavour, path));
  if (c == p) return true;
  if (!c.starts_with(p)) return false;
  // A cleaned root (D:\, \\NAS\Share\, /) already ends in its separator.
  return isSeparator(flavour, p.back()) || isSeparator(flavour, c[p.size()]);
}

std::string pathCompareKey(PathFlavour flavour, std::string_view path) {
  return flavour == PathFlavour::windows ? toLower(path) : std::string(path);
}

}  // namespace corvane
