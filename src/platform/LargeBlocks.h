#pragma once

// Makes the C library hand every large block (a page body, a page text) to
// the system when it is freed, instead of keeping it for later use. By
// default glibc raises its threshold for that after the first large block
// is freed, and from then on serves page-sized blocks from its heaps, one
// per thread, where freed memory stays resident: six workers that fetch
// large pages in turn would leave several copies' worth behind. Call once,
// before the worker threads exist.
void ReturnLargeBlocksToTheSystem();
