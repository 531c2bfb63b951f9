/*
 * Checks the command-line layer of the program. It covers the small argument lookups and how
 * choose_command picks one command from the whole argument list by a fixed order of word tests. It
 * also covers the per-command parsers, which return either a parsed struct or a finished error
 * message, and finish, which turns a command's outcome or any thrown value into an exit status.
 * Every error text seen here already starts with the program prefix. error_line adds that prefix
 * only when the message lacks it.
 */
#include "cli/dispatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tarnwick::cli {
namespace {

using ::testing::ElementsAre;
using V = std::vector<std::string>;

// has_word matches whole arguments only. flag_value returns the argument right after the first
// occurrence of the flag, even when that argument is itself a flag. It returns nothing when the
// flag is last or absent. first_is is false for an empty list. Trace: "--tier" first appears at
// index 2, so its value is index 3, "--tier", not "fast".
TEST(ArgumentTests, WordsFlagValuesAndFirstArgument) {
  const V args = {"--staged", "--config", "--tier", "--tier", "fast", "--file"};
  EXPECT_TRUE(has_word(args, "--tier"));
  EXPECT_FALSE(has_word(args, "--tie"));                // whole arguments only
  EXPECT_EQ(flag_value(args, "--config"), "--tier");    // taken as it comes
  EXPECT_EQ(flag_value(args, "--tier"), "--tier");      // after the first occurrence
  EXPECT_EQ(flag_value(args, "--file"), std::nullopt);  // last argument: no value
  EXPECT_EQ(flag_value(args, "--scope"), std::nullopt);
  EXPECT_TRUE(first_is(args, "--staged"));
  EXPECT_FALSE(first_is(args, "--config"));
  EXPECT_FALSE(first_is(V{}, "help"));
}

// Each row pairs two command words so that the earlier word test must win; for example, {"stats",
// "init"} gives init and {"install-hooks", "stats"} gives stats. The flags -h and --help count
// anywhere, but the bare word help and --version count only as the first argument. Flag values are
// not skipped, so "--config init" picks init. Any list with no matching word, including a
// differently cased one, falls through to gate.
TEST(ChooseCommand, FixedOrderOfWordTests) {
  struct Case {
    V args;
    Command command;
  };
  const Case cases[] = {
      {{}, Command::help},
      {{"--staged", "--config", "c.toml", "-h"}, Command::help},
      {{"stats", "--help"}, Command::help},
      {{"help"}, Command::help},
      {{"--staged", "help"}, Command::gate},  // help counts only first
      {{"--version"}, Command::version},
      {{"--version", "-h"}, Command::help},
      {{"stats", "--version"}, Command::stats},
      {{"stats", "init"}, Command::init},
      {{"--staged", "--config", "c.toml", "stats"}, Command::stats},
      {{"install-hooks", "stats"}, Command::stats},
      {{"agent-hooks", "install-hooks"}, Command::install_hooks},
      {{"install-skills", "agent-hooks"}, Command::agent_hooks},
      {{"audit", "install-skills"}, Command::install_skills},
      {{"baseline", "audit"}, Command::audit},
      {{"defect", "baseline"}, Command::baseline},
      {{"harvest", "defect"}, Command::defect},
      {{"--staged", "harvest"}, Command::harvest},
      {{"--config", "init"}, Command::init},  // a flag value counts as a word too
      {{"--staged"}, Command::gate},
      {{"scan", "--scope", "repo"}, Command::gate},
      {{"Stats"}, Command::gate},  // case-sensitive
  };
  // Names are compared rather than Command values, and the printed argument list identifies the
  // failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(command_name(choose_command(c.args)), command_name(c.command))
        << ::testing::PrintToString(c.args);
  }
}

// The row order matches the precedence shown by the ChooseCommand cases above: help, then
// --version, init before stats, and so on down to the fallback gate row. The table holds twelve
// rows.
TEST(ChooseCommand, TableHoldsEveryCommandOnceEndingWithTheGate) {
  std::span<const CommandRow> table = command_table();
  ASSERT_EQ(table.size(), 12u);
  EXPECT_EQ(table.back().command, Command::gate);
  V names;
  for (const CommandRow& row : table) names.emplace_back(row.name);
  EXPECT_THAT(names,
              ElementsAre("help", "--version", "init", "stats", "install-hooks", "agent-hooks",
                          "install-skills", "audit", "baseline", "defect", "harvest", "gate"));
}

// The prefix check is case-sensitive and needs no space after the colon, so "tarnwick:x" is kept
// as it is. "Tarnwick: x" gets a second, lowercase prefix.
TEST(ErrorLine, PrefixAddedOnlyWhenMissing) {
  EXPECT_EQ(error_line("tarnwick: config not found: /x"), "tarnwick: config not found: /x");
  EXPECT_EQ(error_line("tarnwick:x"), "tarnwick:x");
  EXPECT_EQ(error_line("io: disk full"), "tarnwick: io: disk full");
  EXPECT_EQ(error_line("Tarnwick: x"), "tarnwick: Tarnwick: x");
}

// check_utf8 returns nothing when every argument decodes. Otherwise it reports only the first bad
// argument, numbered from 1 (index 1 is reported as argument 2), and shows the bad byte as U+FFFD.
// The later "\xff" argument is never mentioned.
TEST(CheckUtf8, NamesTheFirstBadArgument) {
  EXPECT_EQ(check_utf8(V{"--file", "café.ts"}), std::nullopt);
  EXPECT_EQ(check_utf8(V{"--file", "caf\xe9.ts", "\xff"}),
            "tarnwick: argument 2 is not valid UTF-8: caf\uFFFD.ts");
}

// --by needs one of six exact lowercase group names. A missing value, a case variant or another
// flag in its place all give the same message. When --by is absent the field stays empty, and
// --since, --json and --config are each read on their own.
TEST(ParseStats, ByMustBeOneOfSixGroups) {
  const std::string message = "tarnwick: --by must be rule|model|project|severity|engine|category";
  for (const char* group : {"rule", "model", "project", "severity", "engine", "category"}) {
    auto r = parse_stats(V{"stats", "--by", group});
    ASSERT_TRUE(r) << group;
    EXPECT_EQ(r->by, group);
  }
  for (const V& args :
       {V{"stats", "--by"}, V{"stats", "--by", "Rule"}, V{"stats", "--by", "--json"}}) {
    auto r = parse_stats(args);
    ASSERT_FALSE(r) << ::testing::PrintToString(args);
    EXPECT_EQ(r.error(), message);
  }
  auto r = parse_stats(V{"stats", "--since", "2026-01-01", "--json", "--config", "c.toml"});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->by, std::nullopt);
  EXPECT_EQ(r->since, "2026-01-01");
  EXPECT_TRUE(r->json);
  EXPECT_EQ(r->config, "c.toml");
}

// The action is the argument directly after "agent-hooks". No argument there means status, and a
// differently cased or unrecognised word, including a flag such as --agent, means unknown. Every
// row parses successfully, so the action word never causes an error here.
TEST(ParseAgentHooks, SubCommandIsTheWordRightAfter) {
  struct Case {
    V args;
    AgentHooksAction action;
  };
  const Case cases[] = {
      {{"agent-hooks"}, AgentHooksAction::status},
      {{"agent-hooks", "status"}, AgentHooksAction::status},
      {{"agent-hooks", "install"}, AgentHooksAction::install},
      {{"agent-hooks", "reinstall", "--agent", "codex"}, AgentHooksAction::reinstall},
      {{"agent-hooks", "remove"}, AgentHooksAction::remove},
      {{"install", "agent-hooks"}, AgentHooksAction::status},
      {{"agent-hooks", "--agent", "claude", "install"}, AgentHooksAction::unknown},
      {{"agent-hooks", "Install"}, AgentHooksAction::unknown},
  };
  for (const Case& c : cases) {
    auto r = parse_agent_hooks(c.args);
    ASSERT_TRUE(r) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r->action, c.action) << ::testing::PrintToString(c.args);
  }
}

// The --agent value is split on commas, each piece is trimmed and empty pieces are dropped, so
// "gemini, claude,,codex" gives three ids in input order. With no --agent the field is an empty
// optional, not an empty list. Ids are matched case-sensitively, and every bad one is listed in
// input order before the valid set.
TEST(ParseAgentHooks, AgentListIsCheckedAgainstTheKnownIds) {
  auto r = parse_agent_hooks(V{"agent-hooks", "install", "--agent", "gemini, claude,,codex"});
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->agents);
  EXPECT_THAT(*r->agents, ElementsAre("gemini", "claude", "codex"));

  EXPECT_EQ(parse_agent_hooks(V{"agent-hooks"})->agents, std::nullopt);

  r = parse_agent_hooks(V{"agent-hooks", "install", "--agent", "cursor,claude,Codex"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "tarnwick: unknown agent(s): cursor, Codex — valid: claude, codex, grok, gemini");
}

// The value is read as a floating number, checked to be positive and finite, then truncated and
// clamped. So "0.5" passes the check and becomes 0, while "0" is refused, and "1e12" clamps to
// 4294967295. Exponents and a leading plus sign are accepted. Infinities, NaN, overflow such as
// "1e999", trailing text and the empty string all give the usage message. A trailing --since-days
// with no value keeps the default of 90.
TEST(ParseAudit, SinceDaysIsAPositiveFiniteNumber) {
  struct Case {
    V extra;
    std::optional<uint32_t> days;  // nothing: the usage message
  };
  const Case cases[] = {
      {{}, 90u},
      {{"--since-days"}, 90u},  // no value: the default
      {{"--since-days", "30"}, 30u},
      {{"--since-days", "0.5"}, 0u},
      {{"--since-days", "7.9"}, 7u},
      {{"--since-days", "1e2"}, 100u},
      {{"--since-days", "+3"}, 3u},
      {{"--since-days", "1e12"}, 4294967295u},
      {{"--since-days", "0"}, std::nullopt},
      {{"--since-days", "-3"}, std::nullopt},
      {{"--since-days", "inf"}, std::nullopt},
      {{"--since-days", "nan"}, std::nullopt},
      {{"--since-days", "1e999"}, std::nullopt},
      {{"--since-days", "ten"}, std::nullopt},
      {{"--since-days", "5d"}, std::nullopt},
      {{"--since-days", ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    V args = {"audit", "--config", "c.toml"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = parse_audit(args);
    if (c.days) {
      ASSERT_TRUE(r) << ::testing::PrintToString(c.extra);
      EXPECT_EQ(r->since_days, *c.days) << ::testing::PrintToString(c.extra);
    } else {
      ASSERT_FALSE(r) << ::testing::PrintToString(c.extra);
      EXPECT_EQ(r.error(), "tarnwick: --since-days must be a positive number");
    }
  }
  EXPECT_TRUE(parse_audit(V{"audit", "--json"})->json);
}

// Without --html the field is empty. A path given after it is kept as written, and later flags are
// still read.
TEST(AuditFlags, HtmlPath) {
  EXPECT_EQ(parse_audit(V{"audit"})->html, std::nullopt);
  EXPECT_EQ(parse_audit(V{"audit", "--html", "out/page.html", "--json"})->html, "out/page.html");
  // A missing path, or a flag where the path should be, is refused rather than created.
  for (const V& args : {V{"audit", "--html"}, V{"audit", "--html", "--json"}}) {
    auto r = parse_audit(args);
    ASSERT_FALSE(r) << ::testing::PrintToString(args);
    EXPECT_EQ(r.error(), "tarnwick: --html needs a file path");
  }
}

// The defect check passes when some "defect" argument is directly followed by "record". The second
// row shows that this need not be the first "defect". The other flags named in the message are not
// required by this check. The harvest check only needs --check to appear somewhere.
TEST(DefectAndHarvestUsage, RequiredWords) {
  EXPECT_TRUE(check_defect_usage(V{"--config", "c", "defect", "record", "--class", "x"}));
  EXPECT_TRUE(check_defect_usage(V{"defect", "defect", "record"}));
  for (const V& args :
       {V{"defect"}, V{"defect", "--class", "x", "record"}, V{"record", "defect"}}) {
    auto r = check_defect_usage(args);
    ASSERT_FALSE(r) << ::testing::PrintToString(args);
    EXPECT_EQ(r.error(),
              "tarnwick: defect usage: defect record --class <id> --file <path> --line <n> "
              "--source <name> [--fingerprint <id>]");
  }
  EXPECT_TRUE(check_harvest_usage(V{"--check", "harvest"}));
  auto r = check_harvest_usage(V{"harvest", "--config", "c"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tarnwick: harvest requires --check");
}

// parse_init takes the argument after "init" as the directory, if there is one.
// parse_install_skills only looks for --force. Both return plain structs with no error path.
TEST(ParseInitAndSkills, Values) {
  EXPECT_EQ(parse_init(V{"init", "web"}).dir, "web");
  EXPECT_EQ(parse_init(V{"init"}).dir, std::nullopt);
  EXPECT_TRUE(parse_install_skills(V{"install-skills", "--force"}).force);
  EXPECT_FALSE(parse_install_skills(V{"install-skills"}).force);
}

// The mode is chosen in a fixed order: self-test first, then staged over file, and repo for "scan
// --scope repo". --tier and --format are optional. A trailing --tier with no value leaves the tier
// empty.
TEST(ParseGate, ModesInOrder) {
  auto staged = parse_gate(V{"--file", "a.ts", "--staged", "--config", "c"});
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->mode, GateMode::staged);  // --staged wins over --file
  EXPECT_EQ(staged->tier, std::nullopt);

  auto file = parse_gate(V{"--file", "src/a.ts", "--tier", "commit"});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->mode, GateMode::file);
  EXPECT_EQ(file->file, "src/a.ts");
  EXPECT_EQ(file->tier, Tier::commit);

  // The self-test is chosen before the tier is looked at.
  auto self_test = parse_gate(V{"--self-test", "--staged", "--tier", "slow"});
  ASSERT_TRUE(self_test);
  EXPECT_EQ(self_test->mode, GateMode::self_test);

  auto repo = parse_gate(V{"scan", "--scope", "repo", "--format", "github", "--tier", "fast"});
  ASSERT_TRUE(repo);
  EXPECT_EQ(repo->mode, GateMode::repo);
  EXPECT_EQ(repo->format, ReportFormat::github);
  EXPECT_EQ(repo->tier, Tier::fast);

  // A trailing --format with no value falls back to human instead of failing.
  EXPECT_EQ(parse_gate(V{"scan", "--scope", "repo", "--format"})->format, ReportFormat::human);
  EXPECT_EQ(parse_gate(V{"scan", "--scope", "repo", "--format", "json"})->format,
            ReportFormat::json);
  EXPECT_EQ(parse_gate(V{"--staged", "--tier"})->tier, std::nullopt);
}

// --tier accepts exactly fast or commit. An argument list with no mode, including a bare --file
// with no path, gives the unknown-command message. Once "scan" is present the scope rule applies
// even alongside --staged, and the scope must be followed by exactly "repo". --format accepts
// human, json or github.
TEST(ParseGate, UsageMessages) {
  struct Case {
    V args;
    const char* message;
  };
  const Case cases[] = {
      {{"--staged", "--tier", "slow"}, "tarnwick: --tier must be fast|commit"},
      {{"scan", "--scope", "repo", "--tier", "Commit"}, "tarnwick: --tier must be fast|commit"},
      {{"--config", "c"}, "tarnwick: unknown command — run 'tarnwick --help'"},
      {{"--file"}, "tarnwick: unknown command — run 'tarnwick --help'"},
      {{"scan"}, "tarnwick: scan requires --scope repo"},
      {{"scan", "--staged", "--scope", "full"}, "tarnwick: scan requires --scope repo"},
      {{"scan", "--scope"}, "tarnwick: scan requires --scope repo"},
      {{"scan", "--scope", "repo", "--format", "sarif"},
       "tarnwick: --format must be human|json|github"},
  };
  for (const Case& c : cases) {
    auto r = parse_gate(c.args);
    ASSERT_FALSE(r) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.error(), c.message) << ::testing::PrintToString(c.args);
  }
}

// finish runs the callable and returns its status. An error outcome is written through error_line
// with a newline and gives status 1. A std::exception gives its what() text, and any other thrown
// value gives "unknown error". The buffer accumulates, so the final check sees all four lines in
// call order.
TEST(Finish, ErrorMessagesAndStrayExceptionsBecomeStatusOne) {
  std::string err;
  const platform::Writer writer = platform::Writer::to_buffer(err);

  // A success outcome carries its own status, here 2, and finish returns it unchanged without
  // writing anything.
  EXPECT_EQ(finish([] { return Outcome(2); }, writer), 2);
  EXPECT_EQ(err, "");

  EXPECT_EQ(finish([] { return Outcome(std::unexpected("io: no space")); }, writer), 1);
  EXPECT_EQ(
      finish([] { return Outcome(std::unexpected("tarnwick: config not found: /c")); }, writer), 1);
  EXPECT_EQ(finish([]() -> Outcome { throw std::runtime_error("vector too long"); }, writer), 1);
  EXPECT_EQ(finish([]() -> Outcome { throw 42; }, writer), 1);
  EXPECT_EQ(err,
            "tarnwick: io: no space\n"
            "tarnwick: config not found: /c\n"
            "tarnwick: vector too long\n"
            "tarnwick: unknown error\n");
}

}  // namespace
}  // namespace tarnwick::cli
