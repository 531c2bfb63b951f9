#include "core/scan/fingerprint.h"

#include "core/platform/hash.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Every run of ASCII digits becomes one "#", so a finding whose text only differs in numbers keeps
// its identity. Other Unicode digits stay as they are.
std::string normalise_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_digit(text[i])) {
      out += text[i++];
      continue;
    }
    out += '#';
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
  }
  return out;
}

}  // namespace

std::string fingerprint(const Violation& v, std::optional<std::string_view> former_path) {
  // The five parts joined by "|", hashed without building the joined text.
  std::string text = normalise_digits(v.text);
  std::string hex = platform::sha256_hex_parts(
      {v.engine, "|", v.id, "|", former_path ? *former_path : std::string_view(v.file), "|", text,
       "|", platform::trim_unicode(v.full_line)});
  hex.resize(16);
  return hex;
}

}  // namespace tarnwick
