#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit/svg_chart.h"
#include "core/platform/process.h"
#include "tests/e2e/audit_fixture.h"

// `audit --html`: the page beside the unchanged text and JSON forms, its write failures, and the
// page as a real browser renders it.
namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Incidents over four days: as-any on the 1st and 4th, todo-marker on the 2nd, and on the 4th a
// rule whose id is markup.
constexpr std::string_view kIncidents =
    "{\"ruleId\":\"as-any\",\"ts\":\"2026-03-01T10:00:00.000Z\"}\n"
    "{\"ruleId\":\"as-any\",\"ts\":\"2026-03-01T11:00:00.000Z\"}\n"
    "{\"ruleId\":\"todo-marker\",\"ts\":\"2026-03-02T09:00:00.000Z\"}\n"
    "{\"ruleId\":\"as-any\",\"ts\":\"2026-03-04T10:00:00.000Z\"}\n"
    "{\"ruleId\":\"<b>bold</b>\",\"ts\":\"2026-03-04T12:00:00.000Z\"}\n";

class AuditPage : public AuditCommand {
 protected:
  void SetUp() override {
    AuditCommand::SetUp();
    build_history();
    // A file whose name is markup, by an author whose name has quotes and an ampersand: the only
    // author of its area, so the name shows in "Knowledge concentration".
    repo_.write("src/lab/<script>alert('x')&y.ts", "export const x = () => 1;\n");
    commit_as("Ann \"A\" O'Hara & Co", 2);
    repo_.write(".tarnwick/stats.jsonl", kIncidents);
  }
  std::string page() const { return out_.file("audit.html"); }

  TempDir out_;
};

TEST_F(AuditPage, WrittenBesideTheUnchangedReport) {
  const RunResult text = run({});
  const RunResult json = run({"--json"});
  ASSERT_EQ(text.status, 0) << text.err;
  const auto before = snapshot(repo_.path());

  const RunResult with_page = run({"--html", page()});
  EXPECT_EQ(with_page.status, 0) << with_page.err;
  EXPECT_EQ(with_page.out, text.out);
  EXPECT_EQ(with_page.err, text.err);
  const std::string html = platform::read_file(page()).value_or("");
  // Written again over the old page, now beside the JSON form.
  const RunResult json_page = run({"--json", "--html", page()});
  EXPECT_EQ(json_page.status, 0) << json_page.err;
  EXPECT_EQ(json_page.out, json.out);
  EXPECT_EQ(platform::read_file(page()).value_or(""), html);
  EXPECT_EQ(snapshot(repo_.path()), before);

  // The page holds the report: the header, every section's title and lines, every notice.
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_THAT(html, HasSubstr("<h1>" + svg::escape(doc["header"].get<std::string>()) + "</h1>"));
  size_t hotspots = 0;
  for (const nlohmann::json& section : doc["sections"]) {
    EXPECT_THAT(html, HasSubstr("<h2>" + svg::escape(section["title"].get<std::string>())));
    for (const nlohmann::json& line : section["lines"]) {
      EXPECT_THAT(html, HasSubstr("<td>" + svg::escape(line.get<std::string>()) + "</td>"));
    }
    if (section["title"] == "Hotspots (churn x size)") hotspots = section["lines"].size();
  }
  for (const nlohmann::json& notice : doc["notices"]) {
    EXPECT_THAT(html, HasSubstr("<li>" + svg::escape(notice.get<std::string>()) + "</li>"));
  }
  EXPECT_EQ(hotspots, 4u);
  EXPECT_EQ(count(html, "<circle class=\"hotspot\""), hotspots);
  EXPECT_THAT(text.out, HasSubstr("src/lab: Ann \"A\" O'Hara & Co 100% (1 commits)"));
  EXPECT_THAT(html, HasSubstr("src/lab: Ann &quot;A&quot; O&#39;Hara &amp; Co 100% (1 commits)"));
  EXPECT_THAT(html, HasSubstr("src/lab/&lt;script&gt;alert(&#39;x&#39;)&amp;y.ts"));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  EXPECT_THAT(html, Not(HasSubstr("<b>")));
}

TEST_F(AuditPage, PageThatCannotBeWrittenFailsTheCommand) {
  const RunResult text = run({});
  out_.mkdir("taken.html");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {out_.file("missing/audit.html"), "No such file or directory"},
      {out_.file("taken.html"), "Is a directory"},
  };
  for (const auto& c : cases) {
    const RunResult r = run({"--html", c.path});
    EXPECT_EQ(r.status, 1) << c.path;
    // The report itself was already printed in full.
    EXPECT_EQ(r.out, text.out) << c.path;
    EXPECT_EQ(r.err, text.err + fmt::format("tarnwick: write {}: {}\n", c.path, c.reason));
  }
  const RunResult no_path = run({"--html"});
  EXPECT_EQ(no_path.status, 2);
  EXPECT_EQ(no_path.out, "");
  EXPECT_EQ(no_path.err, "tarnwick: --html needs a file path\n");
}

// Headless Chromium, as `make deps` installs it (Debian package chromium). In a container it
// needs its sandbox off, a private profile and no /dev/shm.
platform::ProcessResult chromium(const TempDir& profile, const std::vector<std::string>& args) {
  platform::ProcessRequest request;
  request.argv = {"chromium",
                  "--headless",
                  "--no-sandbox",
                  "--disable-gpu",
                  "--disable-dev-shm-usage",
                  "--no-first-run",
                  "--no-default-browser-check",
                  "--disable-extensions",
                  "--user-data-dir=" + profile.path()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.env = std::vector<std::string>{
      "PATH=" + platform::get_env("PATH").value_or("/usr/bin:/bin"), "HOME=" + profile.path()};
  request.time_limit = std::chrono::seconds(120);
  return platform::run_process(request);
}

// The width and height in a PNG's header chunk.
std::pair<uint32_t, uint32_t> png_size(std::string_view png) {
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  if (png.size() < 24 || !png.starts_with("\x89PNG\r\n\x1a\n") || png.substr(12, 4) != "IHDR") {
    return {0, 0};
  }
  return {be32(16), be32(20)};
}

TEST_F(AuditPage, BrowserRendersTheCharts) {
  ASSERT_TRUE(platform::find_on_path("chromium"))
      << "chromium is not installed; `make deps` installs it (Debian package chromium)";
  const RunResult json = run({"--json", "--html", page()});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  const size_t hotspots = doc["sections"][0]["lines"].size();
  const std::string url = "file://" + page();

  TempDir profile;
  const platform::ProcessResult dom = chromium(profile, {"--dump-dom", url});
  ASSERT_TRUE(dom.ok()) << dom.spawn_error << dom.err;
  // The browser's own document: the parser kept every mark inside its chart.
  EXPECT_EQ(count(dom.out, "<svg "), 3u);
  EXPECT_EQ(count(dom.out, "<circle class=\"hotspot\""), hotspots);
  EXPECT_THAT(dom.out, HasSubstr("&lt;script&gt;alert('x')&amp;y.ts</text>"));
  EXPECT_THAT(dom.out, Not(HasSubstr("<script")));
  EXPECT_THAT(dom.out, Not(HasSubstr("<b>")));
  // The baseline was committed twice: two points of the burn-down line.
  const size_t at = dom.out.find("<polyline class=\"burn-down\" points=\"");
  ASSERT_NE(at, std::string::npos);
  const size_t from = dom.out.find("points=\"", at) + 8;
  const std::string points = dom.out.substr(from, dom.out.find('"', from) - from);
  EXPECT_EQ(count(points, ","), 2u) << points;
  EXPECT_EQ(count(dom.out, "<circle class=\"snapshot\""), 2u);
  // One bar segment per day and rule: as-any twice, todo-marker and the markup rule once.
  EXPECT_EQ(count(dom.out, "<rect class=\"incident"), 4u);
  EXPECT_EQ(count(dom.out, "<span class=\"swatch"), 3u);
  EXPECT_THAT(dom.out, HasSubstr("&lt;b&gt;bold&lt;/b&gt; (1)</li>"));
  EXPECT_THAT(dom.out, HasSubstr("<title>2026-03-01: as-any — 2 incident(s)</title>"));

  const std::string png = out_.file("audit.png");
  const platform::ProcessResult shot = chromium(
      profile, {"--hide-scrollbars", "--window-size=1200,1600", "--screenshot=" + png, url});
  ASSERT_TRUE(shot.ok()) << shot.spawn_error << shot.err;
  const std::string image = platform::read_file(png).value_or("");
  EXPECT_EQ(png_size(image), (std::pair<uint32_t, uint32_t>{1200, 1600}));
  // A blank page of that size compresses to a few kilobytes; charts and tables do not.
  EXPECT_GT(image.size(), 40'000u);
}

}  // namespace
}  // namespace tarnwick::e2e
