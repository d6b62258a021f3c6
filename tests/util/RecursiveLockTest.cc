/*
 * Checks that holds are counted: after two locks, one unlock still keeps other threads out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "util/RecursiveLock.h"

TEST(RecursiveLock, IsReentrant) {
  RecursiveLock lock;
  lock.lock();
  lock.lock();  // the holder may take it again
  lock.unlock();
  bool other = true;
  // Tried from another thread, since the holder itself would succeed.
  std::thread t([&] { other = lock.tryLock(); });
  t.join();
  EXPECT_FALSE(other);
  lock.unlock();
  std::thread t2([&] {
    other = lock.tryLock();
    if (other) lock.unlock();
  });
  t2.join();
  EXPECT_TRUE(other);
}
