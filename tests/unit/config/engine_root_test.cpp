#include "core/rules/engine_root.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "core/platform/files.h"

namespace tarnwick {
namespace {

// Runs `body` with TARNWICK_ENGINE_ROOT set to `value` (unset when nothing), then restores it.
template <typename Body>
void with_engine_env(std::optional<std::string> value, Body body) {
  std::optional<std::string> old = platform::get_env("TARNWICK_ENGINE_ROOT");
  if (value) {
    ::setenv("TARNWICK_ENGINE_ROOT", value->c_str(), 1);
  } else {
    ::unsetenv("TARNWICK_ENGINE_ROOT");
  }
  body();
  if (old) {
    ::setenv("TARNWICK_ENGINE_ROOT", old->c_str(), 1);
  } else {
    ::unsetenv("TARNWICK_ENGINE_ROOT");
  }
}

TEST(EngineRoot, EnvironmentValueIsUsedUnchangedEvenWhenEmpty) {
  with_engine_env("/nowhere/../engine/", [] { EXPECT_EQ(engine_root(), "/nowhere/../engine/"); });
  with_engine_env("", [] { EXPECT_EQ(engine_root(), ""); });
}

TEST(EngineRoot, WithoutEnvironmentTheCheckoutHoldingTheHooksIsFound) {
  // The test binary is built below the repository root, which holds hooks/session-start.sh.
  std::string source = platform::canonical_path(TARNWICK_SOURCE_DIR).value_or("");
  std::string exe = platform::canonical_path(platform::executable_path().value_or("")).value_or("");
  if (!exe.starts_with(source + "/")) GTEST_SKIP() << "build directory outside the checkout";
  with_engine_env(std::nullopt, [&] { EXPECT_EQ(engine_root(), source); });
}

}  // namespace
}  // namespace tarnwick
