/*
 * Tests incident recording. parse_started_at reads a session start time, and attribute takes the
 * model from an environment value or else from a session file no older than eight hours.
 * session_key names that file from a hash of the canonical project root. record_incidents appends
 * one JSON line per violation to the user log and then to the project log. The TempTree fixture
 * gives each test fresh home and project directories and reads logs back line by line; the last
 * test forks writers that share one user log.
 */
#include "core/stats/record.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/platform/clock.h"
#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/paths.h"
#include "core/stats/rows.h"

namespace tarnwick {
namespace {

using std::chrono::hours;
using std::chrono::system_clock;

constexpr int64_t kHourMs = 3600 * 1000;

// At least 19 characters are needed after trimming whitespace. A fraction and a "+" offset are
// dropped and the time is read as UTC. An out-of-range day rolls over: February 2026 has 28 days,
// so "02-31" becomes March 3. Month 0 or 13 and day 32 are rejected outright.
TEST(StartedAt, ParsesDateAndTimeIgnoringFractionAndOffset) {
  // Expected values come from the platform parser, so both sides use the same epoch milliseconds.
  const int64_t base = *platform::parse_timestamp_ms("2026-05-06T07:08:09Z");
  struct Case {
    std::string text;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"2026-05-06T07:08:09Z", base},
      {"2026-05-06T07:08:09.999Z", base},
      {"  2026-05-06T07:08:09.5+02:00\n", base},  // offset ignored, taken as UTC
      {"2026-05-06T07:08:09", base},
      {"2026-5-6T7:8:9.000000", base},  // numbers need not be padded once long enough
      {"2026-02-31T00:00:00", *platform::parse_timestamp_ms("2026-03-03T00:00:00Z")},
      {"2026-5-6T7:8:9Z", std::nullopt},  // shorter than 19 characters
      {"2026-13-06T07:08:09Z", std::nullopt},
      {"2026-00-06T07:08:09Z", std::nullopt},
      {"2026-05-32T07:08:09Z", std::nullopt},
      {"2026-05-06 07:08:09Z", std::nullopt},       // no "T"
      {"2026-05-06T07:08:09-05:00", std::nullopt},  // a minus offset is part of the time
      {"2026/05/06T07:08:09.000Z", std::nullopt},
      {"2026-05-06T07:08:xxZ......", std::nullopt},
      {"not a date at all, no sir", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_started_at(c.text), c.expected) << c.text;
  }
}

// now is 20:00. A 13:00 start is 7 hours old (fresh), 12:00 is exactly 8 (still fresh), and 11:00
// is 9 (stale, both fields dropped). A non-empty, valid UTF-8 env value wins outright and gives no
// session id. An ill-typed field, non-object or invalid JSON discards the whole file. An empty
// model becomes "unknown" but keeps the session id.
TEST(Attribution, ModelAndSessionByPrecedenceAndAge) {
  const int64_t now = *platform::parse_timestamp_ms("2026-05-06T20:00:00Z");
  const std::string seven_hours =
      R"({"model":"m7","sessionId":"s7","startedAt":"2026-05-06T13:00:00Z"})";
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> session;
    Attribution expected;
  };
  const Case cases[] = {
      {"env wins and has no session", "gpt-x", seven_hours, {"gpt-x", std::nullopt}},
      {"empty env is unset", "", seven_hours, {"m7", "s7"}},
      {"invalid utf-8 env is unset", "a\xff", seven_hours, {"m7", "s7"}},
      {"no env, no session file", std::nullopt, std::nullopt, {"unknown", std::nullopt}},
      {"fresh session", std::nullopt, seven_hours, {"m7", "s7"}},
      {"stale session",
       std::nullopt,
       R"({"model":"m9","sessionId":"s9","startedAt":"2026-05-06T11:00:00.000Z"})",
       {"unknown", std::nullopt}},
      {"exactly eight hours is still fresh",
       std::nullopt,
       R"({"model":"m8","startedAt":"2026-05-06T12:00:00Z"})",
       {"m8", std::nullopt}},
      {"no startedAt counts as fresh",
       std::nullopt,
       R"({"model":"m","sessionId":"s"})",
       {"m", "s"}},
      {"startedAt not a date counts as fresh",
       std::nullopt,
       R"({"model":"m","startedAt":"yesterday-ish, roughly"})",
       {"m", std::nullopt}},
      {"empty model keeps session",
       std::nullopt,
       R"({"model":"","sessionId":"s"})",
       {"unknown", "s"}},
      {"nulls are absent",
       std::nullopt,
       R"({"model":null,"sessionId":null,"x":1})",
       {"unknown", std::nullopt}},
      {"wrong type", std::nullopt, R"({"model":"m","sessionId":7})", {"unknown", std::nullopt}},
      {"not an object", std::nullopt, R"(["m"])", {"unknown", std::nullopt}},
      {"invalid json", std::nullopt, R"({"model":)", {"unknown", std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attribute(c.env, c.session, now), c.expected) << c.name;
  }
}

// "." components and trailing slashes are skipped. A path ending in ".." or naming no directory
// gives "unknown".
TEST(ProjectName, LastNormalComponent) {
  EXPECT_EQ(project_name("/work/shop"), "shop");
  EXPECT_EQ(project_name("/work/shop/"), "shop");
  EXPECT_EQ(project_name("/work/shop/."), "shop");
  EXPECT_EQ(project_name("/"), "unknown");
  EXPECT_EQ(project_name("."), "unknown");
  EXPECT_EQ(project_name("/work/.."), "unknown");
  EXPECT_EQ(project_name(""), "unknown");
}

TEST(LogPaths, UserLogBelowHomeAndRoot) {
  EXPECT_EQ(user_stats_log("/home/ann"), "/home/ann/.tarnwick/stats.jsonl");
  EXPECT_EQ(user_stats_log("/"), "/.tarnwick/stats.jsonl");
  EXPECT_EQ(project_stats_log("/r/.tarnwick"), "/r/.tarnwick/stats.jsonl");
}

// The root is canonicalized, so paths built here match any resolved form the code under test
// produces; the raw path is the fallback. Only config_dir is created: tests that need home
// subdirectories make them.
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::make_temp_dir("tarnwick-stats-");
    ASSERT_TRUE(dir) << dir.error();
    root_ = platform::canonical_path(*dir).value_or(*dir);
    home_ = root_ + "/home";
    config_.project_root = root_ + "/shop";
    config_.config_dir = root_ + "/shop/.tarnwick";
    ASSERT_TRUE(platform::make_dirs(config_.config_dir));
  }
  void TearDown() override { platform::remove_tree(root_); }

  // Each element keeps its trailing '\n'. A final fragment without one fails the expectation,
  // which flags a torn or partial write; a missing file yields no lines.
  std::vector<std::string> lines_of(const std::string& path) const {
    std::vector<std::string> lines;
    std::string text = platform::read_file(path).value_or("");
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(text.substr(start, nl - start + 1));
    }
    EXPECT_EQ(start, text.size()) << "log does not end with a complete line";
    return lines;
  }

  // The three violations differ only in id (rule-1..3) and line (1..3).
  static std::vector<Violation> three_violations() {
    std::vector<Violation> out;
    for (uint32_t i = 1; i <= 3; ++i) {
      out.push_back(Violation{.id = "rule-" + std::to_string(i),
                              .severity = "high",
                              .category = "c",
                              .file = "src/f.ts",
                              .line = i,
                              .full_line = "x",
                              .text = "x",
                              .resolution = "r",
                              .engine = "regex"});
    }
    return out;
  }

  std::string root_;
  std::string home_;
  LoadedConfig config_;
};

// The key is the first 16 hex digits of SHA-256 over the canonical path. A symlink resolves to the
// same key, and a root that does not exist is hashed as given.
TEST(SessionKey, HashOfCanonicalRoot) {
  auto dir = platform::make_temp_dir("tarnwick-key-");
  ASSERT_TRUE(dir);
  std::string real = platform::canonical_path(*dir).value_or(*dir);
  std::string link = real + "-link";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(session_key(real), platform::sha256_hex(real).substr(0, 16));
  EXPECT_EQ(session_key(link), session_key(real));
  EXPECT_EQ(session_key("/no/such/root"), platform::sha256_hex("/no/such/root").substr(0, 16));
  EXPECT_EQ(session_file_path("/h", "/no/such/root"),
            "/h/.tarnwick/sessions/" + session_key("/no/such/root") + ".json");
  ::unlink(link.c_str());
  platform::remove_tree(real);
}

// The session started 7 hours before now, so its model and id are used. The time 1767225600123 ms
// is written with millisecond precision as "…00.123Z", keys are in byte order, and "mode" is
// "staged".
TEST_F(TempTree, ThreeViolationsGoToBothLogsWithSharedFields) {
  ASSERT_TRUE(platform::make_dirs(config_.project_root + "/x"));
  const auto now =
      system_clock::time_point(std::chrono::milliseconds(1767225600123));  // 2026-01-01
  std::string session = R"({"model":"opus","sessionId":"abc","startedAt":")" +
                        platform::timestamp_text(now - hours(7)) + "\"}";
  ASSERT_TRUE(platform::make_dirs(home_ + "/.tarnwick/sessions"));
  // The session file is keyed by the project root, so record_incidents must look it up with the
  // same root.
  ASSERT_TRUE(platform::write_file_atomic(session_file_path(home_, config_.project_root), session));

  ASSERT_TRUE(record_incidents(three_violations(), config_, home_, RecordInputs{.now = now}));

  std::vector<std::string> user = lines_of(user_stats_log(home_));
  std::vector<std::string> project = lines_of(project_stats_log(config_.config_dir));
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user, project);
  EXPECT_EQ(user[0],
            R"({"category":"c","engine":"regex","file":"src/f.ts","line":1,"mode":"staged",)"
            R"("model":"opus","project":"shop","projectPath":")" +
                config_.project_root +
                R"(","ruleId":"rule-1","sessionId":"abc","severity":"high",)"
                R"("ts":"2026-01-01T00:00:00.123Z"})"
                "\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(user[i].find("\"ruleId\":\"rule-" + std::to_string(i + 1) + "\""), std::string::npos);
    EXPECT_NE(
        user[i].find(R"("sessionId":"abc","severity":"high","ts":"2026-01-01T00:00:00.123Z")"),
        std::string::npos);
  }
}

// Once model_env is set, the session file is not used, even its session id, which is written as
// null.
TEST_F(TempTree, ModelVariableSkipsSessionFile) {
  const auto now = system_clock::now();
  ASSERT_TRUE(platform::make_dirs(home_ + "/.tarnwick/sessions"));
  ASSERT_TRUE(platform::write_file_atomic(session_file_path(home_, config_.project_root),
                                          R"({"model":"opus","sessionId":"abc"})"));
  ASSERT_TRUE(record_incidents(three_violations(), config_, home_,
                               RecordInputs{.model_env = "gpt-q", .now = now}));
  for (const std::string& line : lines_of(project_stats_log(config_.config_dir))) {
    EXPECT_NE(line.find(R"("model":"gpt-q")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("sessionId":null)"), std::string::npos) << line;
  }
}

// An empty batch creates neither log file.
TEST_F(TempTree, NoViolationsWritesNothing) {
  ASSERT_TRUE(record_incidents({}, config_, home_, RecordInputs{.now = system_clock::now()}));
  EXPECT_FALSE(platform::exists(user_stats_log(home_)));
  EXPECT_FALSE(platform::exists(project_stats_log(config_.config_dir)));
}

TEST_F(TempTree, FirstFailingAppendEndsRecordingSilently) {
  // The user log's path is taken by a directory: its first append fails, so the project log
  // receives nothing either.
  ASSERT_TRUE(platform::make_dirs(user_stats_log(home_)));
  // Recording still reports success even though nothing could be written.
  ASSERT_TRUE(record_incidents(three_violations(), config_, home_,
                               RecordInputs{.now = system_clock::now()}));
  EXPECT_FALSE(platform::exists(project_stats_log(config_.config_dir)));

  // Now the project log is the blocked one: the first row reaches the user log, then it stops.
  platform::remove_tree(user_stats_log(home_));
  ASSERT_TRUE(platform::make_dirs(project_stats_log(config_.config_dir)));
  ASSERT_TRUE(record_incidents(three_violations(), config_, home_,
                               RecordInputs{.now = system_clock::now()}));
  // Rows alternate between logs: rule-1 reached the user log, its project append failed, and
  // rule-2 and rule-3 were never tried.
  EXPECT_EQ(lines_of(user_stats_log(home_)).size(), 1u);
}

// Only exit code 1 records; 0 and 2 write nothing, and no run writes to the error writer.
TEST_F(TempTree, BlockedRunRecordsOthersDoNot) {
  std::string err;
  record_blocked_staged_run(0, three_violations(), config_, home_,
                            platform::Writer::to_buffer(err));
  record_blocked_staged_run(2, three_violations(), config_, home_,
                            platform::Writer::to_buffer(err));
  EXPECT_FALSE(platform::exists(project_stats_log(config_.config_dir)));
  record_blocked_staged_run(1, three_violations(), config_, home_,
                            platform::Writer::to_buffer(err));
  EXPECT_EQ(lines_of(project_stats_log(config_.config_dir)).size(), 3u);
  EXPECT_EQ(lines_of(user_stats_log(home_)).size(), 3u);
  EXPECT_EQ(err, "");
}

// Several recording processes share one user log; every line must come out whole.
TEST_F(TempTree, ConcurrentRecordersNeverTearLines) {
  // Each child gets its own config_dir, so the user log is the only file the writers share.
  constexpr int kWriters = 6;
  constexpr int kRounds = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      LoadedConfig own = config_;
      own.config_dir = config_.config_dir + "/w" + std::to_string(w);
      std::vector<Violation> batch = three_violations();
      // Long texts make a torn write far more likely to show.
      for (Violation& v : batch) v.file = std::string(6000, static_cast<char>('a' + w));
      bool ok = true;
      for (int round = 0; round < kRounds; ++round) {
        // After the first failure, && skips the remaining rounds, and the child exits with 1.
        ok = ok && record_incidents(batch, own, home_,
                                    RecordInputs{.model_env = "w" + std::to_string(w),
                                                 .now = system_clock::now()})
                       .has_value();
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text = platform::read_file(user_stats_log(home_)).value_or("");
  // parse_rows skips unusable lines, so the row count plus the complete-line check in lines_of
  // together show no line was torn.
  std::vector<Row> rows = parse_rows(text);
  EXPECT_EQ(lines_of(user_stats_log(home_)).size(), size_t{kWriters * kRounds * 3});
  ASSERT_EQ(rows.size(), size_t{kWriters * kRounds * 3});
  std::map<std::string, int> per_writer;
  for (const Row& row : rows) {
    ASSERT_TRUE(row.model && row.file);
    // The model "wN" ends in the writer's digit, which maps back to the letter that writer used.
    char expected = static_cast<char>('a' + (row.model->back() - '0'));
    EXPECT_EQ(*row.file, std::string(6000, expected));
    ++per_writer[*row.model];
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(per_writer["w" + std::to_string(w)], kRounds * 3);
}

}  // namespace
}  // namespace tarnwick
