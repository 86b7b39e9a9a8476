// SHA-256 through OpenSSL's EVP interface.
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace corvane {

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

// The digest functions fail only when memory runs out; a wrong digest must never come out.
void require(int rc) {
  if (rc != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (state_->context == nullptr) std::abort();
  reset();
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::reset() { require(EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr)); }

void Sha256::update(std::span<const std::byte> data) {
  require(EVP_DigestUpdate(state_->context, data.data(), data.size()));
}

void Sha256::update(std::string_view data) { update(std::as_bytes(std::span(data.data(), data.size()))); }

std::array<std::byte, 32> Sha256::finish() {
  std::array<std::byte, 32> digest;
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state_->context, reinterpret_cast<unsigned char*>(digest.data()), &length));
  return digest;
}

std::string Sha256::finishHex() { return hexLower(finish()); }

std::string sha256Hex(std::string_view data) {
  Sha256 hash;
  hash.update(data);
  return hash.finishHex();
}

std::string hexLower(std::span<const std::byte> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    text += kDigits[std::to_integer<unsigned>(b) >> 4];
    text += kDigits[std::to_integer<unsigned>(b) & 0xf];
  }
  return text;
}

}  // namespace corvane
