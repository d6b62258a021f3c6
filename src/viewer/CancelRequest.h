// The process-wide request to stop a long operation: a page rendering or a
// print job.  The viewer and the print dialogs set it; renderings poll it
// through pollCancelRequest and the print loop reads it between sheets.  The
// viewer's search has a cancel flag of its own (ViewerSearch.h), so that no
// render's poll can take a cancel meant for it.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> cancelRequestFlag;

// 1 when a cancel was requested, clearing the request; else 0.  The abort
// callback of page rendering; data is not read.
int pollCancelRequest(void *data);
