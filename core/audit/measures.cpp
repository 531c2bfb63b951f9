/*
 * Computes the audit's repository measures and adds each one to an AuditReport as a section, or as
 * a notice when it is skipped. The window's history is parsed once, on first use, into the mutable
 * MeasureInputs::history by window_history, and hotspots, co-change and knowledge all read that
 * shared copy. Other git questions go through in.git. Knowledge counts authors per area by
 * replaying the per-area `git log -- pathspec` walks over the shared history through AreaMatcher
 * and walked_commits. When that replay cannot be trusted, it falls back to one git query per area,
 * using the pathspecs from area_pathspec.
 */
#include "core/audit/measures.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {
namespace {

// These are caps and windows: at most 10 hotspots, 20 module-shape lines and 15 coupling pairs are
// kept. Commits with more than 20 distinct paths are left out of co-change, and 30 days is the
// recent span used for acceleration.
constexpr size_t kHotspots = 10;
constexpr size_t kShapeLines = 20;
constexpr size_t kCouplingPairs = 15;
constexpr size_t kMaxCommitPaths = 20;
constexpr uint32_t kRecentDays = 30;
// This suffix marks the area of files directly inside a root: root "src" gives the area
// "src/(root)".
constexpr std::string_view kRootArea = "/(root)";

// Matches only at a component boundary: root "src" accepts "src" and "src/a.ts" but not
// "srcx/a.ts".
bool starts_with_root(std::string_view path, std::string_view root) {
  return path == root ||
         (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/');
}

// Glob magic characters and the escape itself, escaped for a `:(glob)` pathspec.
std::string glob_escape(std::string_view text) {
  // For example, "a*b" becomes "a\*b", so the glob pathspec matches the name literally.
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The stem the test files of a path share: without ".tsx", else ".ts", else ".astro".
std::string_view test_stem(std::string_view path) {
  // "src/app.tsx" gives "src/app". A path without one of these endings is its own stem, so "x.js"
  // looks for "x.js.test.ts".
  for (std::string_view ext : {".tsx", ".ts", ".astro"}) {
    if (path.ends_with(ext)) return path.substr(0, path.size() - ext.size());
  }
  return path;
}

// Untested means neither sibling test file exists under the project root: "src/a.tsx" looks for
// "src/a.test.ts" and "src/a.test.tsx".
bool untested(const std::string& project_root, std::string_view path) {
  const std::string stem(test_stem(path));
  return !platform::exists(platform::join_path(project_root, stem + ".test.ts")) &&
         !platform::exists(platform::join_path(project_root, stem + ".test.tsx"));
}

// `file` points into in.files. `score` is loc × churn × max(functions, 1). `acceleration` is the
// recent daily churn divided by the window's daily churn.
struct Hotspot {
  const SourceFile* file = nullptr;
  uint32_t churn = 0;
  uint32_t loc = 0;
  double score = 0;
  double acceleration = 0;
};

// The first caller runs one git log over window_days and caches the parse in the mutable field,
// and every later measure reuses that cache.
const std::vector<HistoryCommit>& window_history(const MeasureInputs& in) {
  if (!in.history) in.history = parse_history(in.git(history_args(in.window_days)));
  return *in.history;
}

// Commits per author, per area.
using AreaAuthors = std::map<std::string, std::map<std::string, uint32_t>>;

// A path git takes as it is written: no empty, "." or ".." component (git would normalise those
// in a pathspec first).
bool plain_path(std::string_view path) {
  // Every component between slashes must be non-empty and not "." or "..". So "a/b" passes, while
  // "", "/a", "a/", "a//b" and "a/../b" all fail.
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The areas (as indexes into the ascending list of area names) whose pathspec matches one of the
// paths, ascending.
class AreaMatcher {
 public:
  // Nothing when an area's name is one git would not take as written.
  static std::optional<AreaMatcher> of(const std::vector<std::string>& areas) {
    // Ordinary areas go into literal_ under their own path, and "R/(root)" areas go into root_of_
    // under R. Either map stores the area's index. A single unusable name rejects the whole set,
    // which sends the caller to the per-area git queries. The name "/(root)" leaves an empty root
    // and is rejected.
    AreaMatcher matcher;
    for (size_t i = 0; i < areas.size(); ++i) {
      const std::string& area = areas[i];
      if (area.find("\uFFFD") != std::string::npos) return std::nullopt;  // may stand for any byte
      if (area.ends_with(kRootArea)) {
        const std::string_view root =
            std::string_view(area).substr(0, area.size() - kRootArea.size());
        if (!plain_path(root)) return std::nullopt;
        matcher.root_of_.emplace(root, i);
      } else {
        if (!plain_path(area)) return std::nullopt;
        matcher.literal_.emplace(area, i);
      }
    }
    return matcher;
  }

  // For "src/ui/a.ts", the literal lookups try "src", "src/ui" and "src/ui/a.ts", and the root
  // lookup tries "src/ui". The result is sorted and deduplicated so that the `touches` binary
  // search in authors_from_history works.
  std::vector<uint32_t> matching(const std::vector<std::string>& paths) const {
    std::vector<uint32_t> hit;
    for (const std::string& path : paths) {
      // `:(literal)A` matches A itself and everything below it.
      for (size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
        const auto found = literal_.find(std::string_view(path).substr(0, slash));
        if (found != literal_.end()) hit.push_back(found->second);
        if (slash == std::string::npos) break;
      }
      // `:(glob)R/*` matches a non-empty name directly inside R.
      const size_t last = path.rfind('/');
      if (last != std::string::npos && last + 1 < path.size()) {
        const auto found = root_of_.find(std::string_view(path).substr(0, last));
        if (found != root_of_.end()) hit.push_back(found->second);
      }
    }
    std::ranges::sort(hit);
    hit.erase(std::unique(hit.begin(), hit.end()), hit.end());
    return hit;
  }

 private:
  // The transparent comparator lets the string_view prefixes be looked up without building
  // strings.
  std::map<std::string, uint32_t, std::less<>> literal_;
  std::map<std::string, uint32_t, std::less<>> root_of_;
};

// A commit of the window as each area's log walks it: its parents in the window, and for each
// parent the areas its changes against that parent touch (for a root commit, one list: the areas
// its files lie in).
struct WalkedCommit {
  // `parents` holds a parent's position in the history, or nothing when the parent lies before the
  // window, which is where the walk stops. `touched` holds a sorted area list for each parent.
  std::vector<std::optional<size_t>> parents;
  std::vector<std::vector<uint32_t>> touched;
};

// A merge whose change lists are neither all empty nor all filled. Because the log leaves out the
// parents whose tree the merge has, the remaining lists no longer line up with parents by
// position. With two parents and one list, the merge is ambiguous.
bool ambiguous_merge(const HistoryCommit& commit) {
  size_t differing = 0;
  for (const std::vector<std::string>& paths : commit.changed) differing += !paths.empty();
  return commit.parents.size() > 1 && differing > 0 && differing < commit.parents.size();
}

// The walk of the window's commits for `log -- pathspec`, or nothing where the log cannot tell a
// merge's changes against each parent apart. `-m` leaves out the parents a merge has the tree of;
// their trees tell which they are: the window's own, and those of parents before the window from
// one `rev-parse` with "{hash}^{tree}" for each.
std::optional<std::vector<WalkedCommit>> walked_commits(const std::vector<HistoryCommit>& history,
                                                        const AreaMatcher& matcher,
                                                        const GitRunner& git) {
  // `index` maps a hash to its position in the history. `tree_of` starts with the window's own
  // trees and gains the trees of outside parents below.
  std::map<std::string_view, size_t> index;
  std::map<std::string, std::string, std::less<>> tree_of;
  for (size_t i = 0; i < history.size(); ++i) {
    index.emplace(history[i].hash, i);
    tree_of.emplace(history[i].hash, history[i].tree);
  }
  // Only the parents of ambiguous merges that lie before the window need their trees asked for.
  // They are deduplicated so that a single rev-parse answers for all of them.
  std::vector<std::string> outside;
  for (const HistoryCommit& commit : history) {
    if (!ambiguous_merge(commit)) continue;
    for (const std::string& parent : commit.parents) {
      if (!tree_of.contains(parent)) outside.push_back(parent);
    }
  }
  if (!outside.empty()) {
    std::ranges::sort(outside);
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    std::vector<std::string> args = {"rev-parse"};
    for (const std::string& parent : outside) args.push_back(parent + "^{tree}");
    const std::string answer = git(args);
    const std::vector<std::string_view> trees = platform::split_lines(answer);
    // One line per commit and a final line feed; anything else is a failed query.
    if (trees.size() != outside.size() + 1) return std::nullopt;
    // The answer's lines are copied into owned strings, because the views point into `answer`,
    // which ends with this block.
    for (size_t i = 0; i < outside.size(); ++i) tree_of.emplace(outside[i], trees[i]);
  }

  std::vector<WalkedCommit> walked(history.size());
  for (size_t i = 0; i < history.size(); ++i) {
    const HistoryCommit& commit = history[i];
    WalkedCommit& node = walked[i];
    for (const std::string& parent : commit.parents) {
      const auto found = index.find(parent);
      // Parents before the window become nothing, so the walk ends at the window's edge.
      node.parents.push_back(found == index.end() ? std::nullopt : std::optional(found->second));
    }
    // A root commit listed without files: either it has none, or the log hides root commits'
    // changes (`log.showRoot`).
    if (commit.parents.empty() && commit.changed.front().empty()) return std::nullopt;
    if (commit.parents.size() < 2) {
      node.touched.push_back(matcher.matching(commit.changed.front()));
      continue;
    }
    // The non-empty lists, kept in log order; each is assigned to the next parent that differs
    // from the merge.
    std::vector<const std::vector<std::string>*> differing;
    for (const std::vector<std::string>& paths : commit.changed) {
      if (!paths.empty()) differing.push_back(&paths);
    }
    const size_t n = commit.parents.size();
    // More non-empty lists than parents cannot be assigned to parents.
    if (differing.size() > n) return std::nullopt;
    // Every parent starts as "same" only when no list differed. A non-ambiguous merge with lists
    // has exactly n of them, so all start as differing and take the lists in order.
    std::vector<bool> same(n, differing.empty());
    // The parents with the merge's tree are taken to be the ones left out. Their count must equal
    // the number of missing lists: two parents and one list need exactly one match, otherwise the
    // history gives up.
    if (ambiguous_merge(commit)) {
      size_t equal = 0;
      for (size_t p = 0; p < n; ++p) {
        const auto tree = tree_of.find(commit.parents[p]);
        if (tree == tree_of.end()) return std::nullopt;
        same[p] = tree->second == commit.tree;
        equal += same[p];
      }
      if (equal != n - differing.size()) return std::nullopt;
    }
    // The count of non-same parents equals differing.size(), so `next` stays in range.
    size_t next = 0;
    for (size_t p = 0; p < n; ++p) {
      node.touched.push_back(same[p] ? std::vector<uint32_t>{}
                                     : matcher.matching(*differing[next++]));
    }
  }
  return walked;
}

// The authors of each area as the per-area `log -- pathspec` queries count them, read from the
// window's history instead by walking it as git walks it for a pathspec: from the newest commit
// through the parents inside the window; a commit is listed when it changed a path the pathspec
// matches (a root commit: when it holds one); a merge is listed when it differs in the area from
// every parent, and otherwise git follows only the first parent it equals there. Nothing when the
// log cannot tell (see walked_commits), when the project root lies below the top of the work tree,
// or when git would read an area's name differently.
std::optional<AreaAuthors> authors_from_history(const MeasureInputs& in,
                                                const std::set<std::string>& area_set) {
  const std::vector<HistoryCommit>& history = window_history(in);
  AreaAuthors counts;
  // An empty window gives empty counts (no owner lines), not the per-area fallback.
  if (history.empty()) return counts;
  const std::vector<std::string> areas(area_set.begin(), area_set.end());
  const std::optional<AreaMatcher> matcher = AreaMatcher::of(areas);
  if (!matcher) return std::nullopt;
  const std::optional<std::vector<WalkedCommit>> walked = walked_commits(history, *matcher, in.git);
  if (!walked) return std::nullopt;
  // A non-empty work-tree prefix means the project root is below the top of the work tree, and the
  // replay is abandoned for the per-area queries.
  if (!platform::trim_ascii(in.git(prefix_args())).empty()) return std::nullopt;

  // This relies on `matching` returning sorted lists.
  const auto touches = [&](size_t commit, size_t parent, uint32_t area) {
    return std::ranges::binary_search((*walked)[commit].touched[parent], area);
  };
  // One depth-first walk per area, starting from position 0, the newest commit. `seen` keeps a
  // commit reached through several merge paths from being visited or counted twice.
  for (uint32_t area = 0; area < areas.size(); ++area) {
    std::vector<bool> seen(history.size());
    std::vector<size_t> pending = {0};
    seen[0] = true;
    while (!pending.empty()) {
      const size_t at = pending.back();
      pending.pop_back();
      const WalkedCommit& node = (*walked)[at];
      bool listed = true;
      std::vector<size_t> follow;
      // A root commit is listed only when it holds a file of the area.
      if (node.parents.empty()) {
        listed = touches(at, 0, area);
      } else {
        // A commit is listed only when it differs in the area from every parent, and then all
        // parents are followed. Example: a merge that changed the area against P0 but equals P1 is
        // not listed, and only P1 is walked on.
        for (size_t p = 0; p < node.parents.size(); ++p) {
          if (!touches(at, p, area)) {
            // The same as this parent in the area: git follows it alone and lists nothing here.
            listed = false;
            follow = {p};
            break;
          }
          follow.push_back(p);
        }
      }
      for (size_t p : follow) {
        const std::optional<size_t> parent = node.parents[p];
        if (parent && !seen[*parent]) {
          seen[*parent] = true;
          pending.push_back(*parent);
        }
      }
      // `--format=%an` prints an empty line for an empty name, which counts for nobody.
      if (listed && !history[at].author.empty()) ++counts[areas[area]][history[at].author];
    }
  }
  return counts;
}

std::string acceleration_text(double acceleration) {
  // An infinite ratio (no window churn but some recent churn) prints as "∞"; otherwise two
  // decimals, so 1.5 prints as "1.50".
  if (std::isinf(acceleration)) return "∞";
  return fmt::format("{:.2f}", acceleration);
}

}  // namespace

// "a\n\n  b" counts 2, because the blank and whitespace-only lines are skipped.
uint32_t loc(std::string_view text) {
  uint32_t count = 0;
  for (std::string_view line : platform::split_lines(text)) {
    if (!platform::trim_ascii(line).empty()) ++count;
  }
  return count;
}

// Each FindAndConsume call moves `rest` past one match, so every `function` word and every arrow
// in the raw text counts once: "const f = () => x" counts 1.
uint32_t function_count(std::string_view text) {
  static const RE2 kFunction(R"(\bfunction\b|=>)");
  uint32_t count = 0;
  re2::StringPiece rest(text.data(), text.size());
  while (RE2::FindAndConsume(&rest, kFunction)) ++count;
  return count;
}

// The first matching root in the list wins. With roots {"src"}: "src/ui/a.ts" gives "src/ui",
// "src/a.ts" and "src" give "src/(root)", and "lib/a.ts" gives nothing.
std::optional<std::string> area_of(std::string_view path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (!starts_with_root(path, root)) continue;
    if (path.size() == root.size()) return root + std::string(kRootArea);
    const std::string_view below = path.substr(root.size() + 1);
    const size_t slash = below.find('/');
    if (slash == std::string_view::npos) return root + std::string(kRootArea);
    return fmt::format("{}/{}", root, below.substr(0, slash));
  }
  return std::nullopt;
}

std::string area_pathspec(std::string_view area) {
  if (area.ends_with(kRootArea)) {
    // In glob magic a "*" never crosses a "/", so this names exactly the files directly inside.
    return fmt::format(":(glob){}/*", glob_escape(area.substr(0, area.size() - kRootArea.size())));
  }
  return fmt::format(":(literal){}", area);
}

void add_hotspots(const MeasureInputs& in, AuditReport& report) {
  const std::map<std::string, uint32_t> churn = parse_churn(churn_text(window_history(in)));
  if (churn.empty()) {
    report.notices.emplace_back("hotspots skipped (no git history)");
    return;
  }
  const std::map<std::string, uint32_t> recent_churn = parse_churn(in.git(churn_args(kRecentDays)));

  std::vector<Hotspot> spots;
  for (const SourceFile& file : in.files) {
    const auto found = churn.find(file.path);
    if (found == churn.end() || found->second == 0) continue;
    Hotspot spot{.file = &file, .churn = found->second, .loc = loc(file.text)};
    // The floor of 1 keeps function-free files scored as loc × churn rather than 0.
    const uint32_t functions = std::max<uint32_t>(function_count(file.text), 1);
    spot.score = static_cast<double>(spot.loc) * spot.churn * functions;
    // A window of 0 days has no rate to speak of.
    const double rate = in.window_days > 0 ? static_cast<double>(spot.churn) / in.window_days : 0;
    const auto recent_found = recent_churn.find(file.path);
    const double recent = recent_found == recent_churn.end()
                              ? 0
                              : static_cast<double>(recent_found->second) / kRecentDays;
    if (rate != 0) {
      spot.acceleration = recent / rate;
    } else {
      spot.acceleration = recent > 0 ? std::numeric_limits<double>::infinity() : 0;
    }
    spots.push_back(spot);
  }
  // The stable sort keeps the in.files order among equal scores.
  std::ranges::stable_sort(spots,
                           [](const Hotspot& a, const Hotspot& b) { return a.score > b.score; });
  if (spots.size() > kHotspots) spots.resize(kHotspots);

  // One revision query for the window start, one file query per kept hotspot.
  std::string revision;
  // The window-start revision is asked for only when a hotspot was kept. An empty answer turns off
  // every growth tag.
  if (!spots.empty())
    revision = std::string(platform::trim_ascii(in.git(window_start_args(in.window_days))));

  AuditSection section{.title = "Hotspots (churn x size)", .lines = {}};
  for (size_t i = 0; i < spots.size(); ++i) {
    const Hotspot& spot = spots[i];
    std::vector<std::string> tags;
    if (untested(in.project_root, spot.file->path)) tags.emplace_back("UNTESTED");
    if (!revision.empty()) {
      const std::string old_text = in.git(file_at_args(revision, spot.file->path));
      // An empty old text gives no growth tag.
      if (!old_text.empty()) {
        const int64_t growth = static_cast<int64_t>(spot.loc) - loc(old_text);
        // Only growth of at least one line is tagged: 120 lines now against 100 at the window
        // start gives "+20 loc"; shrinkage shows nothing.
        if (growth >= 1) tags.push_back(fmt::format("+{} loc", growth));
      }
    }
    std::string suffix;
    for (const std::string& tag : tags) suffix += "  " + tag;
    // Example line: "1. src/a.ts  churn=6 loc=100 score=2400 accel=1.50  UNTESTED". The score is
    // rounded to the nearest integer.
    section.lines.push_back(fmt::format(
        "{}. {}  churn={} loc={} score={} accel={}{}", i + 1, spot.file->path, spot.churn, spot.loc,
        std::llround(spot.score), acceleration_text(spot.acceleration), suffix));
    // The figures repeat each kept line's numbers in rank order for the page charts.
    report.figures.hotspots.push_back(HotspotFigure{
        .path = spot.file->path, .churn = spot.churn, .loc = spot.loc, .score = spot.score});
  }
  report.sections.push_back(std::move(section));
}

// Declarations are matched on the untrimmed line, so indented ones do not count, and the first
// group records whether the declaration was exported. Comment detection uses the trimmed line, and
// a line starting with "*" is taken as a block-comment continuation.
std::vector<std::string> file_shape_lines(const SourceFile& file) {
  static const RE2 kDeclaration(
      R"(^(export\s+)?(const|let|var|function|async function|class|type|interface|enum)\b)");
  static const RE2 kReexport(R"(^export\s+(\*|\{[^}]*\})\s+from\s)");
  uint32_t total = 0;
  uint32_t exported = 0;
  uint32_t significant = 0;
  bool all_reexports = true;
  for (std::string_view line : platform::split_lines(file.text)) {
    re2::StringPiece export_group;
    if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), kDeclaration,
                          &export_group)) {
      ++total;
      if (!export_group.empty()) ++exported;
    }
    const std::string_view trimmed = platform::trim_ascii(line);
    if (trimmed.empty() || trimmed.starts_with("//") || trimmed.starts_with("/*") ||
        trimmed.starts_with("*")) {
      continue;
    }
    ++significant;
    if (!RE2::PartialMatch(re2::StringPiece(trimmed.data(), trimmed.size()), kReexport)) {
      all_reexports = false;
    }
  }
  std::vector<std::string> lines;
  // Shallow needs at least 5 declarations with at least 90% exported: 9 of 10 qualifies, 4 of 4
  // does not.
  if (total >= 5 && static_cast<double>(exported) / total >= 0.9) {
    lines.push_back(
        fmt::format("shallow export surface: {} ({}/{} exported)", file.path, exported, total));
  }
  // A barrel has at least one significant line, and every such line is `export * from` or `export
  // {…} from`. A file of comments only is not a barrel.
  if (significant > 0 && all_reexports) lines.push_back(fmt::format("barrel: {}", file.path));
  return lines;
}

std::vector<std::string> module_graph_lines(std::string_view json_text) {
  // Parsing with exceptions turned off yields a discarded value for bad JSON, which fails the
  // object check and gives no lines.
  const nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
  if (!doc.is_object()) return {};
  const auto modules = doc.find("modules");
  if (modules == doc.end() || !modules->is_array()) return {};

  struct Module {
    std::string source;
    std::vector<std::string> dependencies;
  };
  std::vector<Module> internal;
  for (const nlohmann::json& item : *modules) {
    if (!item.is_object()) continue;
    const auto source = item.find("source");
    if (source == item.end() || !source->is_string()) continue;
    Module module{.source = source->get<std::string>(), .dependencies = {}};
    // Modules whose source contains "node_modules" are dropped, and so are their outgoing edges.
    if (module.source.find("node_modules") != std::string::npos) continue;
    const auto deps = item.find("dependencies");
    if (deps != item.end() && deps->is_array()) {
      for (const nlohmann::json& dep : *deps) {
        if (!dep.is_object()) continue;
        const auto resolved = dep.find("resolved");
        if (resolved != dep.end() && resolved->is_string()) {
          module.dependencies.push_back(resolved->get<std::string>());
        }
      }
    }
    internal.push_back(std::move(module));
  }

  std::set<std::string> sources;
  for (const Module& module : internal) sources.insert(module.source);
  std::map<std::string, std::set<std::string>> outgoing;
  std::map<std::string, uint32_t> incoming;
  // Edges are kept only between internal sources, without self-edges, and the set removes repeated
  // imports. `incoming` then counts the distinct internal importers.
  for (const Module& module : internal) {
    std::set<std::string>& out = outgoing[module.source];
    for (const std::string& dep : module.dependencies) {
      if (dep != module.source && sources.contains(dep)) out.insert(dep);
    }
  }
  for (const auto& [source, out] : outgoing) {
    for (const std::string& dep : out) ++incoming[dep];
  }

  std::vector<std::string> lines;
  for (const Module& module : internal) {
    const size_t out = outgoing[module.source].size();
    const uint32_t in = incoming[module.source];
    // Fan-out needs 8 or more internal dependencies. Single-consumer needs exactly one importer
    // and at least one dependency.
    if (out >= 8) lines.push_back(fmt::format("fan-out god: {} (out={})", module.source, out));
    if (in == 1 && out >= 1) {
      lines.push_back(fmt::format("single-consumer: {} (in=1 out={})", module.source, out));
    }
  }
  return lines;
}

void add_module_shape(const MeasureInputs& in, const std::optional<ModuleGraphSource>& graph,
                      AuditReport& report) {
  // The per-file lines come first and the graph lines after them, so the 20-line cap cuts the
  // graph lines first. The graph callable runs only when it is present, and its error text becomes
  // the notice.
  AuditSection section{.title = "Module shape", .lines = {}};
  for (const SourceFile& file : in.files) {
    for (std::string& line : file_shape_lines(file)) section.lines.push_back(std::move(line));
  }
  if (!graph) {
    report.notices.emplace_back("module graph skipped (no depcruise config)");
  } else if (std::expected<std::string, std::string> json = (*graph)(); !json) {
    report.notices.push_back(fmt::format("module graph skipped ({})", json.error()));
  } else {
    for (std::string& line : module_graph_lines(*json)) section.lines.push_back(std::move(line));
  }
  if (section.lines.size() > kShapeLines) section.lines.resize(kShapeLines);
  report.sections.push_back(std::move(section));
}

// Each commit is reduced to its distinct paths. Because the set is ordered, every pair is keyed as
// (smaller, larger) and counted once per commit. `any` stays false when every commit is empty or
// over the 20-path cap, which also produces the notice.
void add_co_change(const MeasureInputs& in, AuditReport& report) {
  std::map<std::string, uint32_t> commits_of;
  std::map<std::pair<std::string, std::string>, uint32_t> shared_of;
  bool any = false;
  for (const std::vector<std::string>& paths :
       parse_commit_paths(co_change_text(window_history(in)))) {
    const std::set<std::string> distinct(paths.begin(), paths.end());
    if (distinct.empty() || distinct.size() > kMaxCommitPaths) continue;
    any = true;
    for (auto a = distinct.begin(); a != distinct.end(); ++a) {
      ++commits_of[*a];
      for (auto b = std::next(a); b != distinct.end(); ++b) ++shared_of[{*a, *b}];
    }
  }
  if (!any) {
    report.notices.emplace_back("co-change skipped (no git history)");
    return;
  }

  struct Pair {
    const std::string* a;
    const std::string* b;
    uint32_t shared;
    double ratio;
  };
  std::vector<Pair> pairs;
  for (const auto& [key, shared] : shared_of) {
    // A pair needs at least 5 shared commits and a ratio of at least 0.7, where the ratio is
    // shared divided by the smaller file's commit count. Example: with a in 10 commits, b in 6 and
    // 5 shared, 5/6 ≈ 0.83 is kept. Pairs in the same area or outside every root are skipped.
    if (shared < 5) continue;
    const double ratio =
        static_cast<double>(shared) / std::min(commits_of[key.first], commits_of[key.second]);
    if (ratio < 0.7) continue;
    const std::optional<std::string> area_a = area_of(key.first, in.roots);
    const std::optional<std::string> area_b = area_of(key.second, in.roots);
    if (!area_a || !area_b || *area_a == *area_b) continue;
    // The pointers refer to keys of shared_of, which lives until the lines are formatted.
    pairs.push_back(Pair{&key.first, &key.second, shared, ratio});
  }
  // Pairs sort by ratio descending, then by shared count descending; the stable sort leaves exact
  // ties in key order.
  std::ranges::stable_sort(pairs, [](const Pair& x, const Pair& y) {
    if (x.ratio != y.ratio) return x.ratio > y.ratio;
    return x.shared > y.shared;
  });
  if (pairs.size() > kCouplingPairs) pairs.resize(kCouplingPairs);

  AuditSection section{.title = "Co-change coupling", .lines = {}};
  for (size_t i = 0; i < pairs.size(); ++i) {
    section.lines.push_back(fmt::format("{}. {} ↔ {}  shared={} ratio={:.2f}", i + 1, *pairs[i].a,
                                        *pairs[i].b, pairs[i].shared, pairs[i].ratio));
  }
  report.sections.push_back(std::move(section));
}

void add_knowledge(const MeasureInputs& in, AuditReport& report) {
  std::set<std::string> areas;
  for (const SourceFile& file : in.files) {
    if (std::optional<std::string> area = area_of(file.path, in.roots)) areas.insert(*area);
  }
  // Every root gets its "(root)" area, even when no file lies directly inside it.
  for (const std::string& root : in.roots) areas.insert(root + std::string(kRootArea));

  struct Owner {
    std::string area;
    std::string author;
    uint32_t top = 0;
    uint32_t total = 0;
    double share = 0;
  };
  std::optional<AreaAuthors> counted = authors_from_history(in, areas);
  if (!counted) {
    // One authors query per area.
    counted.emplace();
    for (const std::string& area : areas) {
      const std::string output = in.git(authors_args(in.window_days, area_pathspec(area)));
      for (std::string_view line : platform::split_lines(output)) {
        // Empty output lines are skipped, matching the history walk's rule for empty author names.
        if (!line.empty()) ++(*counted)[area][std::string(line)];
      }
    }
  }

  std::vector<Owner> owners;
  for (const std::string& area : areas) {
    const auto found = counted->find(area);
    if (found == counted->end()) continue;
    const std::map<std::string, uint32_t>& by_author = found->second;
    uint32_t total = 0;
    for (const auto& [author, count] : by_author) total += count;
    // An area with no commits gets no line.
    if (total == 0) continue;
    Owner owner{.area = area, .author = {}, .top = 0, .total = total, .share = 0};
    // The strict ">" keeps the alphabetically first author among tied top counts.
    for (const auto& [author, count] : by_author) {
      if (count > owner.top) {
        owner.author = author;
        owner.top = count;
      }
    }
    owner.share = static_cast<double>(owner.top) / total;
    owners.push_back(std::move(owner));
  }
  // Areas sort by share descending; the stable sort keeps name order among equal shares.
  std::ranges::stable_sort(owners,
                           [](const Owner& a, const Owner& b) { return a.share > b.share; });

  AuditSection section{.title = "Knowledge concentration", .lines = {}};
  for (const Owner& owner : owners) {
    // Example: a top author with 8 of 10 commits shows "80% (8 commits)" and is flagged, because
    // 0.8 ≥ 0.8 and 10 ≥ 5. The count shown is the top author's, not the total.
    const bool concentrated = owner.share >= 0.8 && owner.total >= 5;
    section.lines.push_back(fmt::format("{}: {} {:.0f}% ({} commits){}", owner.area, owner.author,
                                        owner.share * 100, owner.top,
                                        concentrated ? "  ⚠ concentrated" : ""));
  }
  report.sections.push_back(std::move(section));
}

}  // namespace tarnwick
