// Folder listings: readdir, with each entry's attributes from fstatat without following links.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace corvane {

Result<std::unique_ptr<DirReader>> openDirReader(const std::string& path);

}  // namespace corvane
