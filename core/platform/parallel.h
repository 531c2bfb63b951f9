#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick::platform {

// Runs work over the indices 0..count-1 on up to `workers` threads, the calling thread being one
// of them (0 counts as 1). Each worker takes the next index not yet taken from an atomic counter,
// so a slow item does not hold up the others, and callers store results in one slot per index,
// which keeps them in index order whatever order the items finish in.
//
// `make_worker()` is called once on each worker's own thread and returns the callable that handles
// one index there, so per-thread scratch state can live inside it. When the system refuses a
// thread the remaining workers take its share; the result is the same.
template <class MakeWorker>
void for_each_index(size_t count, size_t workers, MakeWorker make_worker) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    auto handle = make_worker();
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) handle(i);
  };
  size_t helpers = std::min(std::max<size_t>(workers, 1), count);
  helpers = helpers > 0 ? helpers - 1 : 0;
  std::vector<std::thread> pool;
  for (size_t i = 0; i < helpers; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace tarnwick::platform
