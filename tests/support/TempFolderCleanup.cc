// Removes the test process's private temporary folder when the tests end, as
// the library does at unload.
#include <gtest/gtest.h>

#include "platform/kernel/win32.h"

namespace {

class TempFolderCleanup : public ::testing::Environment {
 public:
  void TearDown() override { platformRemoveTempDir(); }
};

::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new TempFolderCleanup);

}  // namespace
