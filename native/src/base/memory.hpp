#pragma once

namespace morva {

// Hands the memory the program has freed back to the system where the allocator kept it. After
// a large request the freed pages of its tree would otherwise stay counted against the app for
// the rest of the run. Cheap when there is little to give back; any thread.
void return_free_memory();

}  // namespace morva
