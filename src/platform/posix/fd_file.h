// A File over an open descriptor, which it owns.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace corvane {

class FdFile final : public File {
 public:
  // `path` names the file in error messages.
  FdFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FdFile() override;
  FdFile(const FdFile&) = delete;
  FdFile& operator=(const FdFile&) = delete;

  Result<size_t> read(std::span<std::byte> buffer) override;
  Status write(std::span<const std::byte> data) override;
  Status sync() override;
  Result<FileInfo> info() override;
  Status close() override;

 private:
  int fd_;
  std::string path_;
};

// Writes all of `data` to `fd`, resuming after short writes and interruptions; returns 0 or
// the errno of the failure.
int writeAll(int fd, std::span<const std::byte> data);

}  // namespace corvane
