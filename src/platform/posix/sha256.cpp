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

std::array<std::byte, 32> Sha256::finish() {
  std::array<std::byte, 32> digest;
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(state_->context, reinterpret_cast<unsigned char*>(digest.data()), &length));
  return digest;
}

}  // namespace corvane
