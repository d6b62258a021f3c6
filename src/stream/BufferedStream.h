// The read path of a stream that hands out its bytes from a window in
// memory refilled a run at a time: an inflated chunk, a decoded row, a block
// of the file, a few encoded characters.  getChar() and lookChar() take bytes
// from the window inline (see Stream); readByte() and peekByte(), written
// once here, refill it when it is empty.
//
// A new filter derives from BufferedStream<NewStream> (a stream of stored
// bytes from BufferedStream<NewStream, BaseStream>), makes its base a friend
// and writes one member:
//
//   class NewStream : public BufferedStream<NewStream> {
//     friend class BufferedStream<NewStream>;
//     // Points the window at the next run of at least one byte
//     // (setWindow) and returns true, or returns false at the end.
//     bool fillBuf();
//   };
//
// and empties the window in reset() (clearWindow).  fillBuf() is called
// directly, not through the vtable, so a refill costs no virtual call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/Stream.h"

template <class Derived, class Base = FilterStream>
class BufferedStream : public Base {
 public:
  using Base::Base;

  int readByte() final { return this->bufPtr_ < this->bufEnd_ || refill() ? *this->bufPtr_++ : -1; }
  int peekByte() final { return this->bufPtr_ < this->bufEnd_ || refill() ? *this->bufPtr_ : -1; }

 protected:
  void setWindow(const uint8_t *data, size_t length) {
    this->bufPtr_ = data;
    this->bufEnd_ = data + length;
  }
  void clearWindow() { this->bufPtr_ = this->bufEnd_ = nullptr; }

 private:
  bool refill() { return static_cast<Derived *>(this)->fillBuf(); }
};
