/*
 * Exercises a table from glyph names to numbers: growth from 31 to 63 slots, replacement of a
 * value, absent names, and two names that share a slot.
 */
#include <gtest/gtest.h>

#include <string>

#include "font/GlyphNameTable.h"

TEST(GlyphNameTable, AddLookupAndGrowth) {
  GlyphNameTable t;
  EXPECT_EQ(t.getSize(), 31);
  // Each key is a temporary string, so the later lookups succeed only if the table does not depend
  // on the caller's buffer.
  for (int i = 0; i < 15; ++i) t.add(('g' + std::to_string(i)).c_str(), 100 + i);
  EXPECT_EQ(t.getSize(), 31);
  t.add("g15", 115);  // the 16th name grows the table first
  EXPECT_EQ(t.getSize(), 63);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.lookup(('g' + std::to_string(i)).c_str()), 100u + i);
  t.add("g3", 7);
  EXPECT_EQ(t.lookup("g3"), 7u);
  EXPECT_EQ(t.getCount(), 16);
  // A stored 0 and an absent name give the same result, so lookup alone cannot tell them apart.
  t.add("zero", 0);
  EXPECT_EQ(t.lookup("zero"), 0u);
  EXPECT_EQ(t.lookup("absent"), 0u);
}

TEST(GlyphNameTable, CollidingNames) {
  GlyphNameTable t;
  // "a" (97) and "~" + ... : find two names with the same slot.
  std::string first = "a", second;
  for (int c = 'b'; c < 0x7F && second.empty(); ++c) {
    std::string n(1, static_cast<char>(c));
    if (t.hash(n.c_str()) == t.hash(first.c_str())) second = n;
  }
  if (second.empty()) second = std::string(1, static_cast<char>('a' + 31));
  for (int c = 0; c < 256 && t.hash(second.c_str()) != t.hash(first.c_str()); ++c)
    second = 'x' + std::to_string(c);
  // Without a shared slot the rest would not test collisions, so the test stops here.
  ASSERT_EQ(t.hash(second.c_str()), t.hash(first.c_str()));
  t.add(first.c_str(), 1);
  t.add(second.c_str(), 2);
  EXPECT_EQ(t.lookup(first.c_str()), 1u);
  EXPECT_EQ(t.lookup(second.c_str()), 2u);
}
