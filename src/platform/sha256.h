// SHA-256: OpenSSL on Linux, CNG on Windows.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::span<const std::byte> data);
  void update(std::string_view data);
  // The digest; the object must not be used afterwards except to be reset.
  std::array<std::byte, 32> finish();
  // The digest as 64 lower-case hexadecimal digits.
  std::string finishHex();
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256Hex(std::string_view data);
std::string hexLower(std::span<const std::byte> bytes);

}  // namespace corvane
