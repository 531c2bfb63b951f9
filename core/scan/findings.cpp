/*
 * Serves findings by one index across two stores. Indices below the regex count go to the compact
 * regex store; the rest go to appended violations, offset by that count. Every accessor makes the
 * same split, so one index names one finding for every field.
 */
#include "core/scan/findings.h"

#include <iterator>

namespace tarnwick {

std::string_view Findings::id(size_t i) const {
  return in_regex(i) ? std::string_view(regex_.rule(i).id) : std::string_view(other(i).id);
}

std::string_view Findings::severity(size_t i) const {
  return in_regex(i) ? std::string_view(regex_.rule(i).severity)
                     : std::string_view(other(i).severity);
}

std::string_view Findings::file(size_t i) const {
  return in_regex(i) ? std::string_view(regex_.file(i)) : std::string_view(other(i).file);
}

std::string_view Findings::engine(size_t i) const {
  // Regex findings store no engine name, so it is the constant "regex".
  return in_regex(i) ? std::string_view("regex") : std::string_view(other(i).engine);
}

uint32_t Findings::line(size_t i) const { return in_regex(i) ? regex_.line(i) : other(i).line; }

std::string_view Findings::full_line(size_t i, std::string& scratch) const {
  return in_regex(i) ? regex_.full_line(i, scratch) : std::string_view(other(i).full_line);
}

void Findings::get(size_t i, Violation& out) const {
  if (in_regex(i)) {
    regex_.get(i, out);
  } else {
    out = other(i);
  }
}

Violation Findings::operator[](size_t i) const {
  Violation v;
  get(i, v);
  return v;
}

// Sized once, then filled in place through get.
std::vector<Violation> Findings::to_vector() const {
  std::vector<Violation> all(size());
  for (size_t i = 0; i < all.size(); ++i) get(i, all[i]);
  return all;
}

// Moves the given violations onto the end, after all earlier ones.
void Findings::append(std::vector<Violation> more) {
  rest_.insert(rest_.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

}  // namespace tarnwick
