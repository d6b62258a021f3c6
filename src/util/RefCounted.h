// RefCounted<T>: the reference count of a class whose objects are shared,
// held through SharedRef<T> (util/SharedRef.h).  T derives from
// RefCounted<T>; incRefCnt() adds a reference and decRefCnt() drops one,
// deleting the object with the last.  A new object holds one reference, its
// maker's:
//
//   class CMap : public RefCounted<CMap, RefCountThreads::kShared> { ... };
//   SharedRef<CMap> cmap = SharedRef<CMap>::adopt(new CMap(...));
//
// RefCountThreads::kShared counts atomically, for objects that several
// threads hold at once (the maps and fonts of a settings object or a
// document); kOne counts with a plain integer, for objects that stay with
// the thread of one document (streams, arrays, dictionaries).  A class whose
// destructor is private befriends its base, which deletes it.
#pragma once

#include <atomic>
#include <type_traits>

enum class RefCountThreads { kOne, kShared };

template <typename T, RefCountThreads kThreads = RefCountThreads::kOne>
class RefCounted {
 public:
  RefCounted(const RefCounted &) = delete;
  RefCounted &operator=(const RefCounted &) = delete;

  void incRefCnt() {
    if constexpr (kThreads == RefCountThreads::kShared)
      refCnt_.fetch_add(1, std::memory_order_relaxed);
    else
      ++refCnt_;
  }
  // Drops one reference; the last deletes the object.
  void decRefCnt() {
    bool last;
    if constexpr (kThreads == RefCountThreads::kShared)
      last = refCnt_.fetch_sub(1, std::memory_order_acq_rel) == 1;
    else
      last = --refCnt_ == 0;
    if (last) delete static_cast<T *>(this);
  }
  // The references held now, for tests.
  int getRefCnt() const { return refCnt_; }

 protected:
  // initialRefs: the references the new object starts with; one, its maker's,
  // unless the class says otherwise.
  explicit RefCounted(int initialRefs = 1) : refCnt_(initialRefs) {}
  ~RefCounted() = default;

 private:
  std::conditional_t<kThreads == RefCountThreads::kShared, std::atomic<int>, int> refCnt_;
};
