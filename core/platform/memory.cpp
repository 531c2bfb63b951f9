#include "core/platform/memory.h"

#include <malloc.h>

namespace tarnwick::platform {

void map_large_blocks_separately() {
  // A fixed threshold also turns off the allocator's moving of it.
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
}

void return_free_memory() { (void)::malloc_trim(0); }

}  // namespace tarnwick::platform
