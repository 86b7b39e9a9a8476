/*
 * Checks that randomDecimal returns plain decimal numbers within the digit limit, and that
 * separate draws of random bytes differ.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace corvane {
namespace {

TEST(Random, DecimalHasAtMostTheGivenDigits) {
  for (int digits : {1, 4, 10, 19}) {
    SCOPED_TRACE(digits);
    size_t longest = 0;
    for (int i = 0; i < 64; ++i) {
      std::string number = randomDecimal(digits);
      ASSERT_FALSE(number.empty());
      ASSERT_LE(number.size(), static_cast<size_t>(digits)) << number;
      EXPECT_TRUE(std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
          << number;
      // The number is printed from value % bound with std::to_string, so it has no leading zero
      // unless it is 0.
      EXPECT_TRUE(number == "0" || number[0] != '0') << number;
      longest = std::max(longest, number.size());
    }
    // 64 draws all one digit short has a chance of 10^-64.
    EXPECT_EQ(longest, static_cast<size_t>(digits));
  }
}

TEST(Random, BytesDifferBetweenDraws) {
  std::array<std::byte, 32> a{}, b{};
  randomBytes(a);
  randomBytes(b);
  // Two equal 32-byte draws would happen by chance with probability 2^-256, so equality points at
  // the generator.
  EXPECT_NE(a, b);
  EXPECT_NE(randomUint64(), randomUint64());
}

}  // namespace
}  // namespace corvane
