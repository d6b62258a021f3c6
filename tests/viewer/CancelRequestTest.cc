/*
 * Checks that a raised flag is reported by one poll, which also resets it.
 */
#include <gtest/gtest.h>

#include "viewer/CancelRequest.h"

TEST(CancelRequest, ReportedOnceThenCleared) {
  EXPECT_EQ(pollCancelRequest(nullptr), 0);
  cancelRequestFlag = 1;
  EXPECT_EQ(pollCancelRequest(nullptr), 1);
  EXPECT_EQ(cancelRequestFlag.load(), 0);
  EXPECT_EQ(pollCancelRequest(nullptr), 0);
}
