// Globs of includeGlobs / excludeGlobs, translated to anchored expressions and matched with RE2.
#include "core/regex/glob.h"

#include <re2/re2.h>

namespace tarnwick {
namespace {

// Regular-expression metacharacters that a glob takes literally get a backslash. `*` is left for
// the translation below, and `?` passes through unescaped.
constexpr std::string_view kEscaped = "$()+.[\\]^{|}";
// Stand-ins for "**/" and "**" while single stars are translated; neither can occur in a glob.
constexpr char kAnyDirsMarker = '\x00';
constexpr char kAnythingMarker = '\x01';

// Null when RE2 rejects the translated text. Logging is off, so such a glob fails quietly and
// glob_matches treats it as matching nothing.
std::unique_ptr<RE2> compile_glob(std::string_view glob) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(glob_to_regex(glob), options);
  if (!re->ok()) return nullptr;
  return re;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  // Matches are replaced left to right without overlap: the search resumes after each replaced
  // part.
  for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start);
    out += to;
    start = hit + from.size();
  }
  out.append(text, start);
  text = std::move(out);
}

bool glob_matches(const RE2* re, std::string_view path) {
  // This is PartialMatch, but the ^ and $ from glob_to_regex make it a match of the whole path.
  return re != nullptr && RE2::PartialMatch(path, *re);
}

}  // namespace

std::string glob_to_regex(std::string_view glob) {
  std::string escaped;
  escaped.reserve(glob.size() * 2);
  for (char c : glob) {
    if (kEscaped.find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }

  // Whole-text replacements in this order, so "***/" is a star followed by "**/".
  replace_all(escaped, "**/", std::string(1, kAnyDirsMarker));
  replace_all(escaped, "**", std::string(1, kAnythingMarker));

  std::string out = "^";
  out.reserve(escaped.size() * 2 + 2);
  for (char c : escaped) {
    // Once both double forms are replaced, the only stars left are single ones.
    if (c == '*') {
      out += "[^/]*";
    } else if (c == kAnyDirsMarker) {
      out += "(?:.*/)?";
    } else if (c == kAnythingMarker) {
      out += ".*";
    } else {
      out += c;
    }
  }
  out += '$';
  return out;
}

struct GlobList::Impl {
  std::vector<std::unique_ptr<RE2>> compiled;  // null where the glob does not compile
};

// `size_` counts every glob, including ones that failed to compile, so empty() is false for a list
// whose globs all failed.
GlobList::GlobList(const std::vector<std::string>& globs)
    : impl_(std::make_unique<Impl>()), size_(globs.size()) {
  impl_->compiled.reserve(globs.size());
  for (const auto& glob : globs) impl_->compiled.push_back(compile_glob(glob));
}

GlobList::GlobList() = default;
GlobList::GlobList(GlobList&&) noexcept = default;
GlobList& GlobList::operator=(GlobList&&) noexcept = default;
GlobList::~GlobList() = default;

bool GlobList::matches_any(std::string_view path) const {
  // A default-constructed or moved-from list has no Impl and matches nothing.
  if (!impl_) return false;
  for (const auto& re : impl_->compiled) {
    if (glob_matches(re.get(), path)) return true;
  }
  return false;
}

bool glob_matches_any(std::string_view path, const std::vector<std::string>& globs) {
  for (const auto& glob : globs) {
    // Each glob is compiled again on every call; GlobList keeps the compiled forms for repeated
    // tests.
    const auto re = compile_glob(glob);
    if (glob_matches(re.get(), path)) return true;
  }
  return false;
}

}  // namespace tarnwick
