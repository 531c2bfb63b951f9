#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Finds, in one pass over a file, the lines on which each rule has one of its required literals.
// Every literal is indexed by one pair of adjacent bytes in it (all case variants of the pair for
// a case-insensitive literal), the pair least likely to occur in source text, so a file costs one
// table probe per byte however many rules and literals there are, and few probes lead to a
// comparison.
class LiteralScanner {
 public:
  // A line (0-based index into the line starts) on which a rule's literal occurs.
  struct Candidate {
    uint32_t line;
    uint32_t rule;
  };

  // Registers the literals of rule number `rule` (one of which every match contains, see
  // CompiledPattern::required_literals); with `case_insensitive` they are in ASCII lower case and
  // compare ASCII-case-insensitively. False (and nothing registered) when one of them holds a line
  // feed, which a line-by-line search cannot use. Call `build` once after the last `add`.
  bool add(uint32_t rule, const std::vector<std::string>& literals, bool case_insensitive);
  void build();
  bool empty() const { return entries_.empty(); }

  // Appends to `out`, in line order, each (line, rule) pair where a literal of the rule starts on
  // the line, once per pair. `line_starts` holds the offset of every line's first byte in
  // ascending order. `last_line` has one entry per rule number: rules whose entry is at least the
  // current line number are passed over (set it to UINT32_MAX for rules that do not apply), and
  // the entry of every reported rule is set to the line it was found on, plus one.
  void scan(const std::string& text, const std::vector<uint32_t>& line_starts,
            std::vector<uint32_t>& last_line, std::vector<Candidate>& out) const;

 private:
  struct Entry {
    uint32_t rule;
    uint32_t offset;  // into text_
    uint32_t length;
    uint32_t anchor;        // offset of the indexed byte pair in the literal
    bool case_insensitive;  // text_ holds the literal in lower case
  };
  struct Keyed {
    uint16_t key;
    Entry entry;
  };
  std::vector<Keyed> pending_;
  std::string text_;
  std::vector<Entry> entries_;  // grouped by key
  // The keys that have entries, as a bit set, and per 64-bit word the number of such keys in
  // the words before it: a present key's bucket number is its rank among them.
  std::array<uint64_t, 1024> present_{};
  std::array<uint32_t, 1024> rank_{};
  std::vector<uint32_t> bucket_start_;  // per present key (in key order), then the end
  uint32_t bucket_of(uint16_t key) const;
};

}  // namespace tarnwick
