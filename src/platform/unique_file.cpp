/*
 * Creates files and folders with fresh names. It draws a random decimal suffix and creates the
 * name exclusively. When the name already exists it draws again, and any other failure goes back
 * to the caller.
 */
#include "platform/unique_file.h"

#include "platform/random.h"

namespace corvane {
namespace {

std::string candidate(const std::string& folder, std::string_view prefix) {
  // Suffixes have up to ten digits and differ in length. A prefix ".chunk-" with the draw 48213
  // gives ".chunk-48213" inside folder.
  return joinPath(hostFlavour(), folder, std::string(prefix) + randomDecimal(10));
}

}  // namespace

Result<UniqueFile> createUniqueFile(FileSystem& fs, const std::string& folder, std::string_view prefix,
                                    int mode) {
  for (;;) {
    std::string path = candidate(folder, prefix);
    auto file = fs.createExclusive(path, mode);
    if (file) return UniqueFile{std::move(path), std::move(*file)};
    // Only an existing name leads to another draw. A missing folder or a refused permission ends
    // the loop at once.
    if (file.error().kind() != ErrorKind::alreadyExists) return fail(file.error());
  }
}

Result<std::string> createUniqueDir(FileSystem& fs, const std::string& folder, std::string_view prefix,
                                    int mode) {
  for (;;) {
    std::string path = candidate(folder, prefix);
    Status made = fs.makeDir(path, mode);
    if (made) return path;
    if (made.error().kind() != ErrorKind::alreadyExists) return fail(made.error());
  }
}

}  // namespace corvane
