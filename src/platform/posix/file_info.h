// FileInfo from what stat(2) and its kin report.
#pragma once

#include <sys/stat.h>

#include "platform/file_system.h"

namespace corvane {

FileInfo fileInfoFromStat(const struct stat& st);

}  // namespace corvane
