// The walk of one source folder: depth first, a folder's entry before its contents, the items
// of each folder in byte order of their names. Excluded items are skipped with everything
// below them; links and reparse points end the run; folders are recreated under the snapshot's
// "data" folder and files are captured into the chunk store.
#pragma once

#include <string>

#include "base/error.h"
#include "core/config.h"
#include "platform/file_system.h"
#include "repository/chunk_store.h"
#include "repository/manifest.h"

namespace corvane {

struct SourceWalk {
  FileSystem& fs;
  const Job& job;
  ChunkStore& store;
  Manifest& manifest;
  std::string data;   // where this source's folder tree is recreated
  std::string label;  // prefix of recorded paths in a multi-source job, else empty

  // Walks `source` (as configured) and appends its entries to the manifest. A source that is
  // itself a link, junction or other reparse point fails with "unsupported source: %s".
  Status run(const std::string& source);

 private:
  // Walks the folder at `relative` (empty for the source itself) whose recorded path is
  // `recorded`.
  Status walkFolder(const std::string& source, const std::string& relative, const std::string& recorded);
  Status recordEntry(const std::string& source, const std::string& relative, const std::string& recorded,
                     const DirEntry& entry);
};

}  // namespace corvane
