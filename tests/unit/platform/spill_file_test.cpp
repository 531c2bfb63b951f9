#include "core/platform/spill_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::platform {
namespace {

// Texts of many sizes, short ones gathered in the buffer and written together, long ones written
// at once, read back whether they are still buffered or already in the file.
TEST(SpillFile, ReadsBackEveryTextWhereverItWaits) {
  auto made = SpillFile::create();
  ASSERT_TRUE(made) << made.error();
  SpillFile& spill = **made;
  std::vector<std::pair<uint64_t, std::string>> stored;
  auto text_of = [](size_t i) {
    size_t size = i % 7 == 0 ? 100'000 + i : i % 200;  // some longer than the buffer
    return std::string(size, static_cast<char>('a' + i % 26));
  };
  std::string scratch;
  for (size_t i = 0; i < 2'000; ++i) {
    std::string text = text_of(i);
    auto at = spill.append(text);
    ASSERT_TRUE(at) << at.error();
    stored.emplace_back(*at, std::move(text));
    // The newest text is read back at once (from the buffer, when short).
    ASSERT_TRUE(spill.read(stored.back().first, stored.back().second.size(), scratch));
    ASSERT_EQ(scratch, stored.back().second) << i;
  }
  for (size_t i = 0; i < stored.size(); ++i) {
    ASSERT_TRUE(spill.read(stored[i].first, stored[i].second.size(), scratch));
    EXPECT_EQ(scratch, stored[i].second) << i;
  }
  // Nothing past what was stored.
  const auto& [last_at, last_text] = stored.back();
  EXPECT_FALSE(spill.read(last_at, last_text.size() + 1, scratch));
}

TEST(SpillFile, AppendsFromSeveralThreadsKeepEveryText) {
  auto made = SpillFile::create();
  ASSERT_TRUE(made) << made.error();
  SpillFile& spill = **made;
  constexpr int kThreads = 4;
  constexpr int kEach = 3'000;
  std::vector<std::vector<std::pair<uint64_t, std::string>>> stored(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string text = std::to_string(t) + ":" + std::string(i % 90, 'x');
        auto at = spill.append(text);
        if (at) stored[t].emplace_back(*at, std::move(text));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::string scratch;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(stored[t].size(), static_cast<size_t>(kEach));
    for (const auto& [at, text] : stored[t]) {
      ASSERT_TRUE(spill.read(at, text.size(), scratch));
      ASSERT_EQ(scratch, text);
    }
  }
}

}  // namespace
}  // namespace tarnwick::platform
