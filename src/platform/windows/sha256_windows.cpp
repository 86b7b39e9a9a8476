// SHA-256 through CNG. The algorithm provider is opened once per process; each Sha256 owns a
// hash object made from it.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sha256.h"

namespace corvane {
namespace {

// CNG fails only on a broken system or a misuse of the object; neither leaves a digest to trust.
void check(NTSTATUS status, const char* call) {
  if (BCRYPT_SUCCESS(status)) return;
  std::fprintf(stderr, "%s failed: 0x%08lx\n", call, static_cast<unsigned long>(status));
  std::abort();
}

struct Provider {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  ULONG objectLength = 0;
};

const Provider& provider() {
  static const Provider shared = [] {
    Provider p;
    check(BCryptOpenAlgorithmProvider(&p.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
    ULONG written = 0;
    check(BCryptGetProperty(p.algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&p.objectLength),
                            sizeof p.objectLength, &written, 0),
          "BCryptGetProperty");
    return p;
  }();
  return shared;
}

}  // namespace

struct Sha256::State {
  std::vector<UCHAR> object;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() : object(provider().objectLength) { start(); }
  ~State() { BCryptDestroyHash(hash); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void start() {
    check(BCryptCreateHash(provider().algorithm, &hash, object.data(), ULONG(object.size()), nullptr, 0, 0),
          "BCryptCreateHash");
  }
  void restart() {
    BCryptDestroyHash(hash);
    start();
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::byte> data) {
  // BCryptHashData takes a 32-bit length.
  while (!data.empty()) {
    ULONG count = static_cast<ULONG>(std::min<size_t>(data.size(), ULONG(1) << 30));
    check(BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data())), count, 0),
          "BCryptHashData");
    data = data.subspan(count);
  }
}

std::array<std::byte, 32> Sha256::finish() {
  std::array<std::byte, 32> digest;
  check(BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), ULONG(digest.size()), 0),
        "BCryptFinishHash");
  state_->restart();
  return digest;
}

void Sha256::reset() { state_->restart(); }

}  // namespace corvane
