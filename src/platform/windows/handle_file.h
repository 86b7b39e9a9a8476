// File over a Win32 file handle.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/windows/unique_handle.h"

namespace corvane {

// `path` is the caller's path, used in error messages.
std::unique_ptr<File> makeHandleFile(UniqueHandle handle, std::string path);

}  // namespace corvane
