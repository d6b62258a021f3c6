/*
 * Exercises a string-keyed hash table: growth, duplicate keys, key ownership, the hash itself and
 * iteration. Values are integers cast to pointers and only compared. Tables built with true take
 * heap keys and free them, while the one built with false borrows keys from the stack.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "util/GStrHash.h"
#include "util/GString.h"

namespace {

void *val(intptr_t i) {
  return reinterpret_cast<void *>(i);
}

GString *newKey(const char *prefix, int i) {
  std::string key(prefix);
  key += std::to_string(i);
  return new GString(key.c_str());
}

}  // namespace

TEST(GStrHash, GrowsFrom7To15Buckets) {
  GStrHash h(true);
  EXPECT_EQ(h.getBucketCount(), 7);
  for (int i = 0; i < 7; ++i) h.add(newKey("key", i), val(i + 1));
  EXPECT_EQ(h.getBucketCount(), 7);
  h.add(new GString("key7"), val(8));  // the eighth add grows first
  EXPECT_EQ(h.getBucketCount(), 15);
  for (int i = 0; i < 100; ++i) {
    // key0 to key7 are already in; adding them again would store duplicates and make the length
    // 108.
    if (i >= 8) h.add(newKey("key", i), val(i + 1));
  }
  EXPECT_EQ(h.getLength(), 100);
  EXPECT_EQ(h.getBucketCount(), 127);  // 7, 15, 31, 63, 127
  for (int i = 0; i < 100; ++i) {
    std::string k = "key" + std::to_string(i);
    GString key(k.c_str());
    EXPECT_EQ(h.lookup(&key), val(i + 1)) << k;
    EXPECT_EQ(h.lookupCString(k.c_str()), val(i + 1)) << k;
  }
  EXPECT_EQ(h.lookupCString("key100"), nullptr);
  EXPECT_EQ(h.lookupCString(""), nullptr);
}

TEST(GStrHash, DuplicatesNewestFirstAcrossGrowth) {
  GStrHash h(true);
  h.add(new GString("dup"), val(1));
  h.add(new GString("dup"), val(2));
  EXPECT_EQ(h.lookupCString("dup"), val(2));
  // Growing moves both entries; the newer one must still come first.
  for (int i = 0; i < 40; ++i) h.add(newKey("k", i), val(100 + i));
  EXPECT_GT(h.getBucketCount(), 7);
  EXPECT_EQ(h.lookupCString("dup"), val(2));
  // A stack key is enough here, since removal only compares it with the stored keys.
  GString dup("dup");
  EXPECT_EQ(h.remove(&dup), val(2));
  EXPECT_EQ(h.lookup(&dup), val(1));
  EXPECT_EQ(h.removeCString("dup"), val(1));
  EXPECT_EQ(h.removeCString("dup"), nullptr);
  EXPECT_EQ(h.getLength(), 40);
}

TEST(GStrHash, KeysWithZeroBytesAndBorrowedKeys) {
  // The explicit length 3 keeps the bytes after the zero; measured as C strings, all three keys
  // would be "a". They are declared before the table, so they outlive it.
  GString a("a\0b", 3), b("a\0c", 3), plain("a");
  GStrHash h(false);  // keys stay the caller's
  h.add(&a, val(1));
  h.add(&b, val(2));
  h.add(&plain, val(3));
  GString probe("a\0c", 3);
  EXPECT_EQ(h.lookup(&probe), val(2));
  EXPECT_EQ(h.lookupCString("a"), val(3));
  EXPECT_EQ(h.remove(&a), val(1));
  EXPECT_EQ(h.getLength(), 2);
}

TEST(GStrHash, HashFunction) {
  EXPECT_EQ(GStrHash::hash("", 0), 0u);
  // 17 * 97 + 98 = 1747: the running hash is multiplied by 17 before each byte is added.
  EXPECT_EQ(GStrHash::hash("ab", 2), 17u * 'a' + 'b');
  EXPECT_EQ(GStrHash::hash("\xff", 1), 255u);  // bytes are unsigned
  EXPECT_EQ(GStrHash::hashCString("ab"), GStrHash::hash("ab", 2));
  // 32-bit wrap-around
  std::string longKey(40, 'z');
  // Unsigned arithmetic wraps modulo 2^32 by definition, so this loop is a well-defined reference
  // for the 40-byte key.
  uint32_t h = 0;
  for (char c : longKey) h = 17 * h + static_cast<unsigned char>(c);
  EXPECT_EQ(GStrHash::hash(longKey.data(), 40), h);
}

TEST(GStrHash, Iteration) {
  GStrHash empty;
  GStrHashIter *iter;
  GString *key;
  void *v;
  empty.startIter(&iter);
  EXPECT_FALSE(empty.getNext(&iter, &key, &v));
  EXPECT_EQ(iter, nullptr);

  GStrHash h(true);
  std::map<std::string, intptr_t> want;
  for (int i = 0; i < 20; ++i) {
    // n0 carries a null value, so the end of the iteration must be told from getNext's result and
    // not from the value.
    h.add(newKey("n", i), val(i));
    want['n' + std::to_string(i)] = i;
  }
  std::map<std::string, intptr_t> seen;
  h.startIter(&iter);
  while (h.getNext(&iter, &key, &v)) seen[key->getCString()] = reinterpret_cast<intptr_t>(v);
  // Running to the end clears the iterator, so killIter is needed only after stopping early.
  EXPECT_EQ(iter, nullptr);
  EXPECT_EQ(seen, want);

  h.startIter(&iter);
  ASSERT_TRUE(h.getNext(&iter, &key, &v));
  h.killIter(&iter);  // stopped early: the sanitizer sees no leak
  EXPECT_EQ(iter, nullptr);
}
