#include "viewer/CancelRequest.h"

std::atomic<int32_t> cancelRequestFlag{0};

int pollCancelRequest(void *) {
  if (cancelRequestFlag.load(std::memory_order_relaxed) == 0) return 0;
  cancelRequestFlag.store(0, std::memory_order_relaxed);
  return 1;
}
