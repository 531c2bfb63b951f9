#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

// Lower-case hexadecimal digests of the bytes of `data`.
std::string sha1_hex(std::string_view data);
std::string sha256_hex(std::string_view data);

}  // namespace tarnwick::platform
