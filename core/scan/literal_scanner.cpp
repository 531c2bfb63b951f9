#include "core/scan/literal_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tarnwick {

namespace {

constexpr std::array<uint8_t, 256> make_fold() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    t[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kFold = make_fold();

uint8_t fold(char c) { return kFold[static_cast<uint8_t>(c)]; }

// The byte pair at `p` as one number, as the scan loop reads it.
uint16_t key_at(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
uint16_t key_of(uint8_t first, uint8_t second) {
  return static_cast<uint16_t>(first | (second << 8));
}

// Bytes from most to least frequent in typical source text (a rough order; it only steers which
// byte pair of a literal gets indexed). Bytes not listed count as rarest.
constexpr std::string_view kByteOrder =
    " \netoraniscl.dpu*mhf/gyb:vw-CS,\"A)(x;TIk|R>E{}P=`@<DM'FLNOUWG_z\t2B?qV01[]j#4H68K$35J&!79YQ+"
    "XZ%~^\\\r";

constexpr std::array<uint32_t, 256> make_weights() {
  std::array<uint32_t, 256> w{};
  for (auto& x : w) x = 1;
  for (size_t i = 0; i < kByteOrder.size(); ++i) {
    w[static_cast<uint8_t>(kByteOrder[i])] = static_cast<uint32_t>(4000 / (i + 4));
  }
  return w;
}
constexpr std::array<uint32_t, 256> kWeight = make_weights();

// The bytes that compare equal to `c` under the literal's case rule.
std::vector<uint8_t> variants(uint8_t c, bool case_insensitive) {
  if (!case_insensitive || c < 'a' || c > 'z') return {c};
  return {c, static_cast<uint8_t>(c - 'a' + 'A')};
}

// How often the pair at `lit[at]` is expected to occur, all its case variants together.
uint64_t pair_cost(std::string_view lit, size_t at, bool case_insensitive) {
  uint64_t cost = 0;
  for (uint8_t a : variants(static_cast<uint8_t>(lit[at]), case_insensitive)) {
    for (uint8_t b : variants(static_cast<uint8_t>(lit[at + 1]), case_insensitive)) {
      cost += uint64_t{kWeight[a]} * kWeight[b];
    }
  }
  return cost;
}

}  // namespace

bool LiteralScanner::add(uint32_t rule, const std::vector<std::string>& literals,
                         bool case_insensitive) {
  for (const std::string& lit : literals) {
    if (lit.find('\n') != std::string::npos) return false;
  }
  const bool ci = case_insensitive;
  for (const std::string& lit : literals) {
    if (lit.empty()) continue;
    size_t anchor = 0;
    for (size_t at = 1; at + 1 < lit.size(); ++at) {
      if (pair_cost(lit, at, ci) < pair_cost(lit, anchor, ci)) anchor = at;
    }
    Entry e{rule, static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(lit.size()),
            static_cast<uint32_t>(anchor), ci};
    text_ += lit;
    for (uint8_t first : variants(static_cast<uint8_t>(lit[anchor]), ci)) {
      if (lit.size() >= 2) {
        for (uint8_t second : variants(static_cast<uint8_t>(lit[anchor + 1]), ci)) {
          pending_.push_back({key_of(first, second), e});
        }
      } else {
        // A one-byte literal is found whatever byte follows it.
        for (int second = 0; second < 256; ++second) {
          pending_.push_back({key_of(first, static_cast<uint8_t>(second)), e});
        }
      }
    }
  }
  return true;
}

void LiteralScanner::build() {
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  entries_.clear();
  bucket_start_.clear();
  present_.fill(0);
  for (size_t i = 0; i < pending_.size(); ++i) {
    const uint16_t key = pending_[i].key;
    if (i == 0 || key != pending_[i - 1].key) {
      present_[key >> 6] |= uint64_t{1} << (key & 63);
      bucket_start_.push_back(static_cast<uint32_t>(entries_.size()));
    }
    entries_.push_back(pending_[i].entry);
  }
  bucket_start_.push_back(static_cast<uint32_t>(entries_.size()));
  uint32_t before = 0;
  for (size_t w = 0; w < present_.size(); ++w) {
    rank_[w] = before;
    before += static_cast<uint32_t>(std::popcount(present_[w]));
  }
  pending_.clear();
}

uint32_t LiteralScanner::bucket_of(uint16_t key) const {
  const uint64_t below = present_[key >> 6] & ((uint64_t{1} << (key & 63)) - 1);
  return rank_[key >> 6] + static_cast<uint32_t>(std::popcount(below));
}

void LiteralScanner::scan(const std::string& text, const std::vector<uint32_t>& line_starts,
                          std::vector<uint32_t>& last_line, std::vector<Candidate>& out) const {
  if (entries_.empty() || line_starts.empty()) return;
  const char* p = text.data();
  const size_t n = text.size();
  size_t line = 0;  // index of the line holding position i
  // The pair at the last position reads the string's terminating NUL, which no literal holds
  // past its end (the length check below).
  for (size_t i = 0; i < n; ++i) {
    const uint16_t key = key_at(p + i);
    if ((present_[key >> 6] >> (key & 63) & 1) == 0) continue;
    while (line + 1 < line_starts.size() && line_starts[line + 1] <= i) ++line;
    const auto number = static_cast<uint32_t>(line + 1);
    const uint32_t bucket = bucket_of(key);
    for (uint32_t k = bucket_start_[bucket]; k < bucket_start_[bucket + 1]; ++k) {
      const Entry& e = entries_[k];
      if (last_line[e.rule] >= number || e.anchor > i || e.length > n - (i - e.anchor)) continue;
      // No literal holds a line feed, so one found here lies wholly on this line.
      const char* at = p + (i - e.anchor);
      const char* lit = text_.data() + e.offset;
      bool same;
      if (e.case_insensitive) {
        same = true;
        for (uint32_t j = 0; j < e.length; ++j) {
          if (fold(at[j]) != static_cast<uint8_t>(lit[j])) {
            same = false;
            break;
          }
        }
      } else {
        same = std::memcmp(at, lit, e.length) == 0;
      }
      if (same) {
        last_line[e.rule] = number;
        out.push_back(Candidate{static_cast<uint32_t>(line), e.rule});
      }
    }
  }
}

}  // namespace tarnwick
