#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// Lower-case hexadecimal digests of the bytes of `data`.
std::string sha1_hex(std::string_view data);
std::string sha256_hex(std::string_view data);

// The SHA-256 digest of the parts one after the other, as if joined, without joining them.
std::string sha256_hex_parts(std::initializer_list<std::string_view> parts);

}  // namespace tarnwick::platform
