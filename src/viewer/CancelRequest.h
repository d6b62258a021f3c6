// The process-wide request to stop a long operation: a page rendering, the
// viewer's text search or a print job.  The viewer, its search and the print
// dialogs set it; renderings poll it through pollCancelRequest, the search
// and the print loop read it between pages and sheets.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> cancelRequestFlag;

// 1 when a cancel was requested, clearing the request; else 0.  The abort
// callback of page rendering; data is not read.
int pollCancelRequest(void *data);
