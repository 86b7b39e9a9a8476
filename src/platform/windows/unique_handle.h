// Ownership of a Win32 handle, closed with CloseHandle.
#pragma once

#include <windows.h>

#include <utility>

namespace corvane {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes `handle`; both null and INVALID_HANDLE_VALUE count as none.
  explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { close(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Closes the handle now; false when CloseHandle failed (GetLastError says why).
  bool close() {
    if (handle_ == nullptr) return true;
    return CloseHandle(std::exchange(handle_, nullptr)) != 0;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace corvane
