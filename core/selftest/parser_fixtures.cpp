/*
 * Turns each recorded checker output into a canonical JSON array of the records its parser yields,
 * so the self-test can compare that array byte for byte with the expected file. Each row of the
 * fixture table pairs an input file and an expected file with one document function. That function
 * runs the checker's own parser and maps each record to a JSON object with fixed keys. When a
 * parser fails, the reported reason is the JSON reader's positioned message if the input is not
 * JSON at all, and otherwise the parser's own error.
 */
#include "core/selftest/parser_fixtures.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/checkers/js_parsers.h"
#include "core/checkers/parsers.h"
#include "core/platform/json_reader.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// nlohmann's objects keep their keys sorted by byte, so a plain compact dump is canonical.
std::string canonical(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A parser that reads one JSON document failed: when the input is not JSON, the reason is the
// JSON reader's message with its position, otherwise the parser's own text.
std::string json_failure(std::string_view input, const std::string& parser_error) {
  auto doc = platform::json::parse(input);
  // If the whole input parses, the JSON itself is fine, so the fault lies in the records and the
  // parser's text is the better reason.
  return doc ? parser_error : doc.error();
}

// As json_failure for JSON-lines output: the first line that is not JSON, positioned in the
// whole text. The lines before it are passed as blank lines so the position counts them.
std::string json_lines_failure(std::string_view input, const std::string& parser_error) {
  size_t number = 0;
  std::string_view rest = input;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    ++number;
    // Blank or whitespace-only lines are skipped, since an empty text is not JSON and would
    // otherwise be reported as the failing line.
    if (platform::trim_unicode(line).empty()) continue;
    std::string positioned(number - 1, '\n');
    positioned += line;
    if (auto value = platform::json::parse(positioned); !value) return value.error();
  }
  // Every non-blank line is valid JSON, so the parser rejected the records themselves.
  return parser_error;
}

// Records keep the parser's order, because arrays are not sorted by canonical(); the expected file
// must list them in that same order.
template <class Record, class ToJson>
std::string document(const std::vector<Record>& records, ToJson to_json) {
  Json array = Json::array();
  for (const Record& record : records) array.push_back(to_json(record));
  return canonical(array);
}

// This parser has no failure case here, so the row can only fail on a mismatch with the expected
// file.
std::expected<std::string, std::string> tsc_document(std::string_view input) {
  return document(parse_tsc_output(input).diagnostics, [](const TscDiagnostic& d) {
    return Json{{"file", d.file}, {"line", d.line}, {"code", d.code}, {"message", d.message}};
  });
}

std::expected<std::string, std::string> knip_document(std::string_view input) {
  auto records = parse_knip_output(input);
  if (!records) return std::unexpected(json_failure(input, records.error()));
  return document(*records, [](const KnipRecord& r) {
    return Json{{"type", r.type}, {"file", r.file}, {"line", r.line}, {"name", r.name}};
  });
}

std::expected<std::string, std::string> jscpd_document(std::string_view input) {
  auto records = parse_jscpd_report(input);
  if (!records) return std::unexpected(json_failure(input, records.error()));
  return document(*records, [](const JscpdRecord& r) {
    return Json{{"firstFile", r.first_file},
                {"firstStart", r.first_start},
                {"firstEnd", r.first_end},
                {"secondFile", r.second_file},
                {"secondStart", r.second_start},
                {"secondEnd", r.second_end},
                {"lines", r.lines}};
  });
}

std::expected<std::string, std::string> depcruise_document(std::string_view input) {
  auto records = parse_depcruise_output(input);
  if (!records) return std::unexpected(json_failure(input, records.error()));
  return document(*records, [](const DepcruiseRecord& r) {
    return Json{{"rule", r.rule}, {"severity", r.severity}, {"from", r.from}, {"to", r.to}};
  });
}

// The fixed root lets the recorded output hold absolute paths under it, which come out
// project-relative as on a real run.
std::expected<std::string, std::string> type_coverage_document(std::string_view input) {
  return document(parse_type_coverage_output(input, kFixtureProjectRoot),
                  [](const TypeCoverageRecord& r) {
                    return Json{{"file", r.file}, {"line", r.line}, {"name", r.name}};
                  });
}

std::expected<std::string, std::string> shellcheck_document(std::string_view input) {
  auto records = parse_shellcheck_output(input);
  if (!records) return std::unexpected(json_failure(input, records.error()));
  return document(*records, [](const ShellcheckRecord& r) {
    return Json{{"file", r.file},
                {"line", r.line},
                {"code", r.code},
                {"level", r.level},
                {"message", r.message}};
  });
}

std::expected<std::string, std::string> actionlint_document(std::string_view input) {
  auto records = parse_actionlint_json(input);
  if (!records) return std::unexpected(json_failure(input, records.error()));
  return document(*records, [](const ActionlintRecord& r) {
    return Json{{"file", r.file},
                {"line", r.line},
                {"column", r.column},
                {"kind", r.kind},
                {"message", r.message}};
  });
}

std::expected<std::string, std::string> typos_document(std::string_view input) {
  auto records = parse_typos_output(input);
  // This row's input is JSON lines, so a failure is located line by line rather than by parsing
  // the whole text as one document.
  if (!records) return std::unexpected(json_lines_failure(input, records.error()));
  return document(*records, [](const TyposRecord& r) {
    return Json{
        {"file", r.file}, {"line", r.line}, {"typo", r.typo}, {"corrections", r.corrections}};
  });
}

// The count in the array type must equal the number of rows listed. Their order is the order the
// self-test reports them in.
constexpr std::array<ParserFixture, 8> kParserFixtures = {{
    {"tsc", "tsc.txt", "tsc.expected.json", tsc_document},
    {"knip", "knip.json", "knip.expected.json", knip_document},
    {"jscpd", "jscpd.json", "jscpd.expected.json", jscpd_document},
    {"depcruise", "depcruise.json", "depcruise.expected.json", depcruise_document},
    {"type-coverage", "type-coverage.txt", "type-coverage.expected.json", type_coverage_document},
    {"shellcheck", "shellcheck.json", "shellcheck.expected.json", shellcheck_document},
    {"actionlint", "actionlint.json", "actionlint.expected.json", actionlint_document},
    {"typos", "typos.jsonl", "typos.expected.json", typos_document},
}};

}  // namespace

// The span views a constant array, so it stays valid for the whole program.
std::span<const ParserFixture> parser_fixtures() { return kParserFixtures; }

std::optional<std::string> canonical_json_text(std::string_view text) {
  // With exceptions off, a text that is not JSON yields a discarded value rather than throwing.
  // The self-test uses this to bring the expected file into the same form as a parser's output.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return canonical(value);
}

}  // namespace tarnwick
