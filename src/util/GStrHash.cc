/*
 * Hashes a key's bytes to one of size chains and pushes each new entry at the head, so the newest
 * of several equal keys is met first. Lookup and removal share findLink and findLinkCString, which
 * return the address of the pointer to the match; unlink can then splice the entry out without
 * knowing its predecessor. add calls expand once there are as many entries as buckets. An iterator
 * points into the live chains, so growing the table or removing the iterator's current entry in
 * mid-iteration invalidates it.
 */
#include "util/GStrHash.h"

#include <memory>

#include "util/GMem.h"
#include "util/GString.h"

struct GStrHashBucket {
  GString *key;
  void *val;
  GStrHashBucket *next;
};

GStrHash::GStrHash(bool deleteKeys) : deleteKeys(deleteKeys), size(7), count(0), buckets(nullptr) {
  buckets = static_cast<GStrHashBucket **>(gAllocArray(size, sizeof(GStrHashBucket *)));
  for (int i = 0; i < size; ++i) buckets[i] = nullptr;
}

GStrHash::~GStrHash() {
  for (int i = 0; i < size; ++i) {
    GStrHashBucket *p = buckets[i];
    while (p) {
      GStrHashBucket *next = p->next;
      if (deleteKeys) delete p->key;
      delete p;
      p = next;
    }
  }
  gFree(buckets);
}

unsigned int GStrHash::hash(const char *bytes, int n) {
  uint32_t h = 0;
  for (int i = 0; i < n; ++i) h = 17 * h + static_cast<unsigned char>(bytes[i]);
  return h;
}

// Must agree with hash, since add files keys with that one and the C string lookups search with
// this one. "ab" gives 17 * 97 + 98 = 1747 in both, which is bucket 4 of 7.
unsigned int GStrHash::hashCString(const char *s) {
  uint32_t h = 0;
  for (; *s; ++s) h = 17 * h + static_cast<unsigned char>(*s);
  return h;
}

void GStrHash::expand() {
  int oldSize = size;
  GStrHashBucket **oldBuckets = buckets;
  int newSize = static_cast<int>(2 * int64_t{oldSize} + 1);
  buckets = static_cast<GStrHashBucket **>(gAllocArray(newSize, sizeof(GStrHashBucket *)));
  // Set only after the allocation has returned, so a throw leaves the old table whole.
  size = newSize;
  for (int i = 0; i < size; ++i) buckets[i] = nullptr;
  for (int i = 0; i < oldSize; ++i) {
    // Entries of one key share an old chain, newest first.  Reversing the
    // chain before pushing each entry onto its new chain's head keeps that
    // order, so a lookup still finds the newest entry after the table grows.
    GStrHashBucket *rev = nullptr;
    for (GStrHashBucket *p = oldBuckets[i]; p;) {
      GStrHashBucket *next = p->next;
      p->next = rev;
      rev = p;
      p = next;
    }
    while (rev) {
      GStrHashBucket *next = rev->next;
      unsigned int h = hash(rev->key->getCString(), rev->key->getLength()) % size;
      rev->next = buckets[h];
      buckets[h] = rev;
      rev = next;
    }
  }
  gFree(oldBuckets);
}

void GStrHash::add(GString *key, void *val) {
  // A hash that deletes its keys owns this one from the call on, also when
  // growing the table fails.
  std::unique_ptr<GString> owned(deleteKeys ? key : nullptr);
  // Growing changes size, so it has to come before the bucket index is computed.
  if (count >= size) expand();
  unsigned int h = hash(key->getCString(), key->getLength()) % size;
  buckets[h] = new GStrHashBucket{key, val, buckets[h]};
  owned.release();
  ++count;
}

GStrHashBucket **GStrHash::findLink(const GString *key) const {
  unsigned int h = hash(key->getCString(), key->getLength()) % size;
  GStrHashBucket **link = &buckets[h];
  while (*link && (*link)->key->cmp(key) != 0) link = &(*link)->next;
  return link;
}

GStrHashBucket **GStrHash::findLinkCString(const char *key) const {
  unsigned int h = hashCString(key) % size;
  GStrHashBucket **link = &buckets[h];
  while (*link && (*link)->key->cmpCString(key) != 0) link = &(*link)->next;
  return link;
}

void *GStrHash::lookup(const GString *key) const {
  GStrHashBucket *p = *findLink(key);
  return p ? p->val : nullptr;
}

void *GStrHash::lookupCString(const char *key) const {
  GStrHashBucket *p = *findLinkCString(key);
  return p ? p->val : nullptr;
}

void *GStrHash::unlink(GStrHashBucket **link) {
  GStrHashBucket *p = *link;
  // For an absent key the link is the null at the end of the chain, or the empty bucket itself.
  if (!p) return nullptr;
  *link = p->next;
  void *val = p->val;
  if (deleteKeys) delete p->key;
  delete p;
  --count;
  return val;
}

void *GStrHash::remove(const GString *key) {
  return unlink(findLink(key));
}

void *GStrHash::removeCString(const char *key) {
  return unlink(findLinkCString(key));
}

void GStrHash::startIter(GStrHashIter **iter) const {
  *iter = new GStrHashIter{-1, nullptr};
}

bool GStrHash::getNext(GStrHashIter **iter, GString **key, void **val) const {
  GStrHashIter *it = *iter;
  if (!it) return false;
  if (it->p) it->p = it->p->next;
  // A new iterator has bucket -1 and no entry, so the first call starts at bucket 0; empty buckets
  // are skipped here.
  while (!it->p) {
    if (++it->bucket >= size) {
      delete it;
      *iter = nullptr;
      return false;
    }
    it->p = buckets[it->bucket];
  }
  *key = it->p->key;
  *val = it->p->val;
  return true;
}

void GStrHash::killIter(GStrHashIter **iter) const {
  delete *iter;
  *iter = nullptr;
}
