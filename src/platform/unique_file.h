// New files and folders under a fixed prefix and a random decimal suffix (".state-",
// ".chunk-", ".partial-", ".tallowick-probe-"), created exclusively: a colliding name draws
// another number.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file_system.h"

namespace corvane {

struct UniqueFile {
  std::string path;
  std::unique_ptr<File> file;
};

Result<UniqueFile> createUniqueFile(FileSystem& fs, const std::string& folder, std::string_view prefix,
                                    int mode);
// Returns the new folder's path.
Result<std::string> createUniqueDir(FileSystem& fs, const std::string& folder, std::string_view prefix,
                                    int mode);

}  // namespace corvane
