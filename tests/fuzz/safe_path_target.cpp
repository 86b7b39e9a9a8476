// safePath: the input is a root, a NUL and a recorded path. Whatever it accepts lies inside the
// root, in both path flavours.
#include "fuzz_targets.h"
#include "repository/layout.h"

namespace corvane::fuzz {

void fuzzSafePath(std::string_view input) {
  auto [root, recorded] = splitAtNul(input);
  if (root.empty()) root = "/r";
  for (PathFlavour flavour : {PathFlavour::posix, PathFlavour::windows}) {
    auto path = safePath(flavour, root, recorded);
    if (!path) continue;
    expect(inside(flavour, root, *path), "an accepted path lies inside the root: " + *path);
    expect(path->find('\0') == std::string::npos, "an accepted path holds no NUL");
  }
}

}  // namespace corvane::fuzz
