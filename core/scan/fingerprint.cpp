#include "core/scan/fingerprint.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>

#include "core/platform/hash.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

// Every run of ASCII digits becomes one "#", so a finding whose text only differs in numbers keeps
// its identity.
std::string normalise_digits(std::string_view text) {
  static const RE2 kDigits("[0-9]+");
  if (!kDigits.ok()) {
    std::fputs("digit regex\n", stderr);
    std::abort();
  }
  std::string out(text);
  RE2::GlobalReplace(&out, kDigits, "#");
  return out;
}

}  // namespace

std::string fingerprint(const Violation& v, std::optional<std::string_view> former_path) {
  std::string joined;
  joined.reserve(v.engine.size() + v.id.size() + v.file.size() + v.text.size() +
                 v.full_line.size() + 4);
  joined += v.engine;
  joined += '|';
  joined += v.id;
  joined += '|';
  joined += former_path ? *former_path : std::string_view(v.file);
  joined += '|';
  joined += normalise_digits(v.text);
  joined += '|';
  joined += platform::trim_unicode(v.full_line);
  return platform::sha256_hex(joined).substr(0, 16);
}

}  // namespace tarnwick
