/*
 * Tests the checker health record. apply_observations folds each run's per-checker outcomes into
 * HealthEntries and returns warnings once a checker keeps failing. health_file_text and
 * parse_health_file turn the entries into versioned JSON and back, and update_health_file does the
 * whole read, update and write against the cache directory under a config directory. Each entry
 * holds the consecutive failure count, the last success and failure times, the last error text and
 * the last duration.
 */
#include "core/checkers/health.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/platform/files.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

// A fixed timestamp, so that the entries compare exactly with the expected ones.
constexpr const char* kNow = "2026-12-13T03:00:00.000Z";

TEST(Health, FailuresCountUpAndASuccessResets) {
  HealthEntries entries;
  std::vector<HealthObservation> failing = {{"tsc", std::nullopt, true, "skipped: no tsc"}};
  // The first failure only raises the count to 1; the warning appears from the second consecutive
  // failure on.
  EXPECT_TRUE(apply_observations(entries, failing, kNow).empty());
  std::vector<std::string> warnings = apply_observations(entries, failing, kNow);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "CHECKER OFF: tsc infra-failed 2 consecutive commit runs — its checks are NOT "
                "gating (fail-open). Last error: skipped: no tsc"}));
  // A failure without a duration leaves the duration empty and sets only the failure time next to
  // the error.
  EXPECT_EQ(entries["tsc"],
            (CheckerHealthEntry{2, std::nullopt, kNow, "skipped: no tsc", std::nullopt}));

  // A clean run resets the count and keeps the last error for the record.
  EXPECT_TRUE(apply_observations(entries, {{"tsc", 1.5, false, std::nullopt}}, kNow).empty());
  EXPECT_EQ(entries["tsc"], (CheckerHealthEntry{0, kNow, kNow, "skipped: no tsc", 1.5}));

  // A failure without an error text clears the old one; the warning says "unknown".
  apply_observations(entries, {{"tsc", 2.0, true, std::nullopt}}, kNow);
  // The clean run put the count back to 0, so it is this second failure that warns again.
  warnings = apply_observations(entries, {{"tsc", 2.0, true, std::nullopt}}, kNow);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].ends_with("Last error: unknown")) << warnings[0];
}

TEST(Health, CountSaturates) {
  HealthEntries entries;
  // Starts at the largest uint32_t, so one more failure must stay at the maximum rather than wrap
  // to 0.
  entries["knip"].consecutive_failures = std::numeric_limits<uint32_t>::max();
  apply_observations(entries, {{"knip", std::nullopt, true, "x failed: y"}}, kNow);
  EXPECT_EQ(entries["knip"].consecutive_failures, std::numeric_limits<uint32_t>::max());
}

TEST(Health, FileTextRoundTripsWithKeysInOrder) {
  HealthEntries entries;
  entries["tsc"] = {0, kNow, std::nullopt, std::nullopt, 0.25};
  entries["knip"] = {3, std::nullopt, kNow, "knip failed: boom", std::nullopt};
  // tsc is inserted first yet knip is written first, and absent fields are left out of each
  // checker's object.
  std::string text = health_file_text(entries);
  EXPECT_EQ(text,
            "{\n"
            "  \"version\": 1,\n"
            "  \"checkers\": {\n"
            "    \"knip\": {\n"
            "      \"consecutiveFailures\": 3,\n"
            "      \"lastFailure\": \"2026-12-13T03:00:00.000Z\",\n"
            "      \"lastError\": \"knip failed: boom\"\n"
            "    },\n"
            "    \"tsc\": {\n"
            "      \"consecutiveFailures\": 0,\n"
            "      \"lastOk\": \"2026-12-13T03:00:00.000Z\",\n"
            "      \"lastDurationSeconds\": 0.25\n"
            "    }\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(parse_health_file(text), entries);

  HealthEntries odd;
  odd["tsc"] = {1, std::nullopt, std::nullopt, std::nullopt,
                std::numeric_limits<double>::infinity()};
  // A duration that is not finite has no JSON number form, so it is written as null.
  EXPECT_NE(health_file_text(odd).find("\"lastDurationSeconds\": null"), std::string::npos);
}

TEST(Health, MalformedFilesAreNotHealthFiles) {
  // Each text lacks something the parser needs: an object, a version, a checkers object, a
  // consecutiveFailures per entry, a non-negative count, or nothing after the closing brace.
  for (const char* text :
       {"", "[]", "{\"checkers\": {}}", "{\"version\": 1}",
        "{\"version\": 1, \"checkers\": {\"tsc\": {}}}",
        "{\"version\": 1, \"checkers\": {\"tsc\": {\"consecutiveFailures\": -1}}}",
        "{\"version\": 1, \"checkers\": {}} trailing"}) {
    EXPECT_FALSE(parse_health_file(text)) << text;
  }
  // The version must be present, but a value other than 1 is still read.
  EXPECT_TRUE(parse_health_file("{\"version\": 7, \"checkers\": {}}"));
}

TEST(Health, UpdateReplacesAMalformedFileAndWritesTheIgnoreFile) {
  testing::TempDir dir;
  dir.write("cfg/cache/checker-health.json", "{ not json");
  // The existing file is not JSON, so it counts as no record and is overwritten by one that holds
  // only the observed checker.
  std::vector<std::string> warnings =
      update_health_file(dir.file("cfg"), dir.path(), {{"typos", 0.5, false, std::nullopt}});
  EXPECT_TRUE(warnings.empty());
  auto entries = parse_health_file(dir.read("cfg/cache/checker-health.json"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->at("typos").consecutive_failures, 0u);
  EXPECT_TRUE(entries->at("typos").last_ok.has_value());
  // Writing into the cache directory also creates a .gitignore there that ignores everything.
  EXPECT_EQ(dir.read("cfg/cache/.gitignore"), "*\n");
}

}  // namespace
}  // namespace tarnwick
