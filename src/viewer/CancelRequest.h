// The process-wide request to stop a page rendering of the viewer or of
// TVD_GetPageBitmap; renderings poll it through pollCancelRequest.  The
// viewer's search and each print job have cancel requests of their own
// (ViewerSearch.h, PrintCancel in print/PrintJobSettings.h), so that no
// render's poll can take a cancel meant for them.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> cancelRequestFlag;

// 1 when a cancel was requested, clearing the request; else 0.  The abort
// callback of page rendering; data is not read.
int pollCancelRequest(void *data);
