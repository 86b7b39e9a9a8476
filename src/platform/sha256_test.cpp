/*
 * Checks Sha256 against fixed known digests, checks that hashing in pieces matches hashing all at
 * once, and checks the hexadecimal form.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The inputs are the empty string, a short one, one of 56 bytes whose padding spills into a
  // second 64-byte block, and a million bytes.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Only the first ten characters are traced, so the million-byte case stays readable.
    SCOPED_TRACE(c.input.substr(0, 10));
    EXPECT_EQ(sha256Hex(c.input), c.digest);
  }
}

TEST(Sha256, PiecesHashLikeTheWhole) {
  std::string data;
  for (int i = 0; i < 100'000; ++i) data += static_cast<char>(i * 7);
  Sha256 hash;
  // Piece sizes run 1, 4, 13, 40, 121 and so on, crossing 64-byte block edges at uneven points.
  // The last substr is clipped at the end of the data.
  for (size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 + 1) {
    hash.update(std::string_view(data).substr(at, piece));
  }
  std::array<std::byte, 32> digest = hash.finish();
  EXPECT_EQ(hexLower(digest), sha256Hex(data));

  // After finish, the object may only be reset; reset makes it usable for a fresh hash.
  hash.reset();
  hash.update(std::as_bytes(std::span(data.data(), 3)));
  EXPECT_EQ(hash.finishHex(), sha256Hex(data.substr(0, 3)));
}

TEST(Sha256, HexIsLowerCaseTwoDigitsPerByte) {
  // 0xB0 is written with an upper-case digit, yet the output must still be lower case.
  const std::byte bytes[] = {std::byte{0x00}, std::byte{0xff}, std::byte{0x0a}, std::byte{0xB0}};
  EXPECT_EQ(hexLower(bytes), "00ff0ab0");
  EXPECT_EQ(hexLower({}), "");
}

}  // namespace
}  // namespace corvane
