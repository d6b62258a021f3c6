// A growable array of borrowed pointers: the list owns its array, never the
// objects pointed to.
#pragma once

class GPtrList {
 public:
  // Capacity 8, growing by doubling.
  GPtrList();
  ~GPtrList();
  GPtrList(const GPtrList &) = delete;
  GPtrList &operator=(const GPtrList &) = delete;

  int getLength() const { return length; }
  // Index 0 to length - 1; not checked.
  void *get(int index) const { return data[index]; }

  void append(void *p);
  // Index 0 to length; not checked.
  void insert(int index, void *p);
  // Removes and returns the entry at index (0 to length - 1; not checked).
  void *del(int index);

  // Growth step in entries; 0 or less doubles when growing and halves when
  // shrinking.
  void setIncrement(int increment) { this->increment = increment; }
  int getCapacity() const { return size; }

 private:
  void grow();

  void **data;
  int size;
  int length;
  int increment;
};
