// The abort callback of long work (displaying a page, exporting pages): it
// is polled with the caller's data, and a nonzero answer asks the work to
// stop.
#pragma once

typedef int (*AbortCheckFunc)(void *data);
