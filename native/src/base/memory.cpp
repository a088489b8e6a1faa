/*
 * Calls glibc's malloc_trim, keeping no padding; with other C libraries it does nothing.
 */
#include "base/memory.hpp"

#include <malloc.h>

namespace morva {

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace morva
