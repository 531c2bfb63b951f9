/*
 * Computes SHA-1 and SHA-256 digests with Nettle and renders them as lower-case hex. digest_hex
 * runs one init, update and digest sequence for either algorithm through function pointers.
 * sha256_hex_parts feeds several pieces into one context.
 */
#include "core/platform/hash.h"

#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <cstdint>

namespace tarnwick::platform {

namespace {

std::string to_hex(const uint8_t* digest, size_t len) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  // The high nibble comes first, so the byte 0xa5 becomes "a5" and the output is twice `len`
  // characters long.
  for (size_t i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// One pass of a Nettle hash over `data`, as lower-case hex.
template <typename Context, size_t kSize>
std::string digest_hex(std::string_view data, void (*init)(Context*),
                       void (*update)(Context*, size_t, const uint8_t*),
                       void (*finish)(Context*, size_t, uint8_t*)) {
  Context ctx;
  init(&ctx);
  update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
  uint8_t digest[kSize];
  finish(&ctx, kSize, digest);
  return to_hex(digest, kSize);
}

}  // namespace

std::string sha1_hex(std::string_view data) {
  return digest_hex<sha1_ctx, SHA1_DIGEST_SIZE>(data, sha1_init, sha1_update, sha1_digest);
}

std::string sha256_hex(std::string_view data) {
  return digest_hex<sha256_ctx, SHA256_DIGEST_SIZE>(data, sha256_init, sha256_update,
                                                    sha256_digest);
}

std::string sha256_hex_parts(std::initializer_list<std::string_view> parts) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  // Updating one context part by part gives the digest of the joined bytes, so {"ab", "c"} gives
  // the same result as sha256_hex("abc").
  for (std::string_view part : parts) {
    sha256_update(&ctx, part.size(), reinterpret_cast<const uint8_t*>(part.data()));
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  return to_hex(digest, SHA256_DIGEST_SIZE);
}

}  // namespace tarnwick::platform
