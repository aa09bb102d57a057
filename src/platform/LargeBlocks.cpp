#include "platform/LargeBlocks.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
    // A fixed threshold turns the dynamic one off. A megabyte and up is
    // rare enough that the system calls cost nothing worth counting.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
