/*
 * Checks on captured stderr that position -1 is left out of the message while 0 is printed.
 */
#include <gtest/gtest.h>

#include "util/Error.h"

TEST(ReportError, WritesOneLineWithOrWithoutPosition) {
  testing::internal::CaptureStderr();
  reportError(-1, "bad %s", "thing");
  reportError(42, "value %d", 7);
  reportError(0, "at start");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: bad thing\nError (42): value 7\nError (0): at start\n");
}
