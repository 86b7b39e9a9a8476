// Folder listings through FindFirstFileExW, which reports each entry's attributes and reparse tag.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace corvane {

Result<std::unique_ptr<DirReader>> openFindDirReader(const std::string& path);

}  // namespace corvane
