// SharedRef<T>: one reference to a reference-counted object, dropped when the
// holder goes out of scope.  T counts its references (RefCounted<T>,
// util/RefCounted.h): incRefCnt() adds one and decRefCnt() drops one,
// deleting the object with the last.
//
//   SharedRef<CMap> cmap = SharedRef<CMap>::adopt(CMap::parse(...));  // new: its reference
//   SharedRef<UnicodeMap> map = SharedRef<UnicodeMap>::share(cached);  // adds one
//   font->cMap = cmap.release();                                      // hands it on
//   return cache_[0].shareRaw();          // one more, for a caller that drops it
//
// adopt() takes over a reference the caller already holds (a new object, or
// a getter that added one for the caller); share() adds one of its own.
// Copies share, moves hand the reference over.
#pragma once

#include <utility>

template <typename T>
class SharedRef {
 public:
  SharedRef() = default;
  static SharedRef adopt(T *object) {
    SharedRef ref;
    ref.object_ = object;
    return ref;
  }
  static SharedRef share(T *object) {
    if (object) object->incRefCnt();
    return adopt(object);
  }
  ~SharedRef() { reset(); }
  SharedRef(const SharedRef &other) : object_(other.object_) {
    if (object_) object_->incRefCnt();
  }
  SharedRef(SharedRef &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  SharedRef &operator=(SharedRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  T *get() const { return object_; }
  T *operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives the reference to the caller, who drops it later.
  T *release() { return std::exchange(object_, nullptr); }
  // One more reference, given to the caller as a plain pointer that it drops
  // later (a getter that answers with a reference for its caller).
  T *shareRaw() const {
    if (object_) object_->incRefCnt();
    return object_;
  }
  void reset() {
    if (T *object = std::exchange(object_, nullptr)) object->decRefCnt();
  }

 private:
  T *object_ = nullptr;
};
