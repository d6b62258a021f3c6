// A lock that the thread holding it may take again, and a guard that holds
// it for the life of a scope.  The settings and the map caches use it: a
// CMap that names another with "usecmap" is parsed while its cache is
// already held.
#pragma once

#include <mutex>

class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock &) = delete;
  RecursiveLock &operator=(const RecursiveLock &) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  // Takes the lock when no other thread holds it; false when one does.
  bool tryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class RecursiveLockGuard {
 public:
  explicit RecursiveLockGuard(RecursiveLock &lock) : lock_(lock) { lock_.lock(); }
  ~RecursiveLockGuard() { lock_.unlock(); }
  RecursiveLockGuard(const RecursiveLockGuard &) = delete;
  RecursiveLockGuard &operator=(const RecursiveLockGuard &) = delete;

 private:
  RecursiveLock &lock_;
};
