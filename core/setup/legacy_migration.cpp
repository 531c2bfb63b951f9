/*
 * Finds a legacy JavaScript configuration module and turns it into config.toml. find_legacy_config
 * picks the first candidate that exists. migrate_legacy_config has node run kLegacyEvaluator on
 * the module's canonical path, parses the printed JSON, converts it to TOML and checks that the
 * TOML loads. Only then does it create the directory and write the file atomically. Each step's
 * failure becomes the returned error text, so nothing is written unless every earlier step
 * succeeded.
 */
#include "core/setup/legacy_migration.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/config/legacy_convert.h"
#include "core/config/load_config.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"

namespace tarnwick {

const char* const kLegacyEvaluator = R"js(
const { pathToFileURL } = require('node:url');
(async () => {
  try {
    const mod = await import(pathToFileURL(process.argv[1]).href);
    const value = mod.default !== undefined ? mod.default : mod;
    if (value === null || typeof value !== 'object') {
      throw new Error('config default export is not an object');
    }
    process.stdout.write(JSON.stringify(value));
  } catch (error) {
    process.stderr.write(String(error && error.message ? error.message : error));
    process.exit(3);
  }
})();
)js";

std::optional<std::string> find_legacy_config(const std::string& dir) {
  // The order sets precedence: a .tarnwick module wins over a .tarn-wick one, and .mjs wins over
  // .cjs in the same directory.
  for (const char* candidate : {".tarnwick/config.mjs", ".tarnwick/config.cjs",
                                ".tarn-wick/config.mjs", ".tarn-wick/config.cjs"}) {
    std::string path = platform::join_path(dir, candidate);
    if (platform::is_regular_file(path)) return path;
  }
  return std::nullopt;
}

namespace {

// The module's export as JSON text, evaluated by node.
std::expected<std::string, std::string> evaluate_with_node(const std::string& legacy) {
  // The canonical, absolute path is what the script turns into the file URL it imports. errno is
  // read right after the failure so it still describes it.
  std::optional<std::string> canonical = platform::canonical_path(legacy);
  if (!canonical) {
    return std::unexpected(fmt::format("resolve {}: {}", legacy, platform::errno_text(errno)));
  }
  platform::ProcessRequest request;
  request.argv = {"node", "-e", kLegacyEvaluator, *canonical};
  platform::ProcessResult node = platform::run_process(request);
  // started is false when node could not be launched at all, as opposed to running and failing.
  if (!node.started) {
    return std::unexpected(fmt::format(
        "node not available to read legacy config ({}); install Node or migrate manually",
        node.spawn_error));
  }
  // A non-ok result covers the evaluator's exit status 3. Its standard error holds the message,
  // decoded lossily because node's output need not be valid UTF-8.
  if (!node.ok()) {
    const std::string message = platform::lossy_utf8(node.err);
    return std::unexpected(
        fmt::format("node failed to evaluate {}: {}", *canonical, platform::trim_unicode(message)));
  }
  return std::move(node.out);
}

}  // namespace

std::expected<Migrated, std::string> migrate_legacy_config(const std::string& legacy,
                                                           const std::string& config_file) {
  std::expected<std::string, std::string> exported = evaluate_with_node(legacy);
  if (!exported) return std::unexpected(exported.error());
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(*exported);
  } catch (const nlohmann::json::exception& fault) {
    return std::unexpected(
        fmt::format("legacy config export was not JSON-serialisable: {}", fault.what()));
  }
  std::expected<LegacyConversion, std::string> converted = convert_legacy_config(value);
  if (!converted) return std::unexpected(converted.error());
  // The converted text is loaded as a real configuration before anything touches the disk, so a
  // conversion that yields unloadable TOML leaves the project unchanged.
  if (auto checked = load_config_from_text(converted->toml); !checked) {
    return std::unexpected(fmt::format("migrated config did not resolve ({})", checked.error()));
  }
  // A bare file name has no parent, so the current directory is created instead.
  const std::string dir = platform::parent_path(config_file).value_or(".");
  if (auto made = platform::make_dirs(dir); !made) {
    return std::unexpected(fmt::format("mkdir {}: {}", dir, made.error()));
  }
  if (auto written = platform::write_file_atomic(config_file, converted->toml); !written) {
    return std::unexpected(fmt::format("write {}: {}", config_file, written.error()));
  }
  // Only the leftover legacy rules are returned; reporting them is left to the caller.
  return Migrated{std::move(converted->legacy_rules)};
}

}  // namespace tarnwick
