// A string-keyed hash table with chained buckets.  Values are borrowed; keys
// are owned when the table is made with deleteKeys.  Adding a key that is
// already present adds a second entry, which lookups find first.
#pragma once

class GString;
struct GStrHashBucket;

struct GStrHashIter {
  int bucket;
  GStrHashBucket *p;
};

class GStrHash {
 public:
  explicit GStrHash(bool deleteKeys = false);
  ~GStrHash();
  GStrHash(const GStrHash &) = delete;
  GStrHash &operator=(const GStrHash &) = delete;

  // Takes the key when the table owns keys.
  void add(GString *key, void *val);
  // The value of the newest entry with an equal key, or null.
  void *lookup(const GString *key) const;
  void *lookupCString(const char *key) const;
  // Unlinks the newest entry with an equal key and returns its value (null
  // when absent); an owned key is deleted.
  void *remove(const GString *key);
  void *removeCString(const char *key);

  int getLength() const { return count; }
  int getBucketCount() const { return size; }

  // Iteration in bucket order, then chain order.  getNext answers false at
  // the end, having freed the iterator and set it to null; killIter frees an
  // iterator that was not run to the end.
  void startIter(GStrHashIter **iter) const;
  bool getNext(GStrHashIter **iter, GString **key, void **val) const;
  void killIter(GStrHashIter **iter) const;

  // h = 17 h + byte over the key's bytes, in 32-bit unsigned arithmetic.
  static unsigned int hash(const char *bytes, int n);
  static unsigned int hashCString(const char *s);

 private:
  void expand();
  GStrHashBucket **findLink(const GString *key) const;
  GStrHashBucket **findLinkCString(const char *key) const;
  void *unlink(GStrHashBucket **link);

  bool deleteKeys;
  int size;
  int count;
  GStrHashBucket **buckets;
};
