// Cryptographically secure random bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace corvane {

void randomBytes(std::span<std::byte> out);
uint64_t randomUint64();
// A random decimal number of up to `digits` digits, for temporary names.
std::string randomDecimal(int digits = 10);

}  // namespace corvane
