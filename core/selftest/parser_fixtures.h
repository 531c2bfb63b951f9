#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The checker output parsers proven by the self-test: each row names a recorded tool output and
// the records the parser must turn it into, both files in the fixture base directory.
namespace tarnwick {

struct ParserFixture {
  std::string_view name;
  std::string_view input;     // the recorded tool output
  std::string_view expected;  // the parse records as a JSON array
  // Runs the checker's own parser on the input and returns its records as canonical JSON text;
  // the error is the text the self-test reports for the row.
  std::expected<std::string, std::string> (*parse)(std::string_view input);
};

// The rows in the order the self-test reports them: tsc, knip, jscpd, depcruise, type-coverage,
// shellcheck, actionlint, typos.
std::span<const ParserFixture> parser_fixtures();

// The project root the type-coverage parser is given for its fixture, so that absolute paths
// under it become project-relative.
inline constexpr std::string_view kFixtureProjectRoot = "/repo";

// A JSON text as canonical JSON (compact, the keys of every object in byte order, numbers written
// as they parse: 1 and 1.0 stay different); none when the text is not JSON.
std::optional<std::string> canonical_json_text(std::string_view text);

}  // namespace tarnwick
