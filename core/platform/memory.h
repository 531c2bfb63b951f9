#pragma once

#include <cstddef>

namespace tarnwick::platform {

// Blocks of at least this many bytes get their own mapping, returned to the system when freed.
inline constexpr size_t kOwnMappingFrom = size_t{1} << 20;

// Makes the allocator give every block of kOwnMappingFrom bytes or more its own mapping, for the
// whole run. By default it raises that limit to the largest block freed so far, so after one big
// file the buffers of every later one stay in the process (and count in its memory) for good.
void map_large_blocks_separately();

// Gives the pages of freed memory back to the system, so that a phase of a run that is done
// (a whole repository's scan) does not keep counting in the process's memory.
void return_free_memory();

}  // namespace tarnwick::platform
