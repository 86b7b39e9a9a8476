/*
 * Wraps an owned Win32 handle as a File. A read makes one ReadFile call and may return fewer bytes
 * than asked. A write loops until every byte is accepted. Every operation on a closed handle fails
 * with a message naming the operation and path. Outside this file, makeHandleFile is the only way
 * to build one, and the path it keeps appears only in error text.
 */
#include "platform/windows/handle_file.h"

#include <algorithm>

#include "platform/windows/file_attributes.h"
#include "platform/windows/os_error.h"

namespace corvane {
namespace {

// ReadFile and WriteFile take a 32-bit count; larger transfers go in pieces.
constexpr size_t kMaxTransfer = size_t(1) << 30;

class HandleFile final : public File {
 public:
  HandleFile(UniqueHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}

  Result<size_t> read(std::span<std::byte> buffer) override {
    if (!handle_) return fail(closedError("read"));
    DWORD got = 0;
    // A buffer over kMaxTransfer is read only up to that size; the caller sees a short count and
    // reads again.
    DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxTransfer));
    if (!ReadFile(handle_.get(), buffer.data(), wanted, &got, nullptr)) {
      DWORD code = GetLastError();
      // The writer of a pipe has closed it: that is the pipe's end of file.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return size_t(0);
      return fail(osError("read", path_, code));
    }
    return size_t(got);
  }

  Status write(std::span<const std::byte> data) override {
    if (!handle_) return fail(closedError("write"));
    while (!data.empty()) {
      DWORD put = 0;
      DWORD count = static_cast<DWORD>(std::min(data.size(), kMaxTransfer));
      if (!WriteFile(handle_.get(), data.data(), count, &put, nullptr)) {
        return fail(lastOsError("write", path_));
      }
      // WriteFile may accept fewer bytes than asked, so the loop resumes after what was put; a 3
      // GiB span takes at least three calls.
      data = data.subspan(put);
    }
    return ok();
  }

  Status sync() override {
    if (!handle_) return fail(closedError("sync"));
    if (!FlushFileBuffers(handle_.get())) return fail(lastOsError("sync", path_));
    return ok();
  }

  Result<FileInfo> info() override {
    if (!handle_) return fail(closedError("stat"));
    return infoFromHandle(handle_.get(), "stat", path_);
  }

  Status close() override {
    if (!handle_) return fail(closedError("close"));
    // UniqueHandle::close drops the handle before calling CloseHandle, so even after a failed
    // close a second close reports "already closed".
    if (!handle_.close()) return fail(lastOsError("close", path_));
    return ok();
  }

 private:
  Error closedError(std::string_view op) const {
    return Error(std::string(op) + " " + path_ + ": file already closed");
  }

  UniqueHandle handle_;
  std::string path_;
};

}  // namespace

std::unique_ptr<File> makeHandleFile(UniqueHandle handle, std::string path) {
  return std::make_unique<HandleFile>(std::move(handle), std::move(path));
}

}  // namespace corvane
