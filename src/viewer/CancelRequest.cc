#include "viewer/CancelRequest.h"

std::atomic<int32_t> cancelRequestFlag{0};

int pollCancelRequest(void *) {
  // One exchange: a request is reported to exactly one poller.
  return cancelRequestFlag.exchange(0) != 0 ? 1 : 0;
}
