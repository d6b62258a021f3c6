// The committed JBIG2 fixtures: each decodes to the image jbig2dec gave for
// it, and each is still what its builder makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "JBIG2Fixtures.h"
#include "JBIG2TestUtil.h"
#include "support/Fixtures.h"

namespace {

void writeFile(const std::string &path, const std::string &bytes) {
  // Binary mode keeps newline bytes in the data from being translated on platforms that do so.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace

TEST(JBIG2FixtureTest, FilesAreWhatTheBuildersMake) {
  // When set, the variable names an existing directory that receives the built files, and the loop
  // then compares nothing.
  const char *out = getenv("TAVI_WRITE_JBIG2_FIXTURES");
  for (const jbig2fixtures::Fixture &f : jbig2fixtures::all()) {
    if (out) {
      writeFile(std::string(out) + "/" + f.name + ".jb2", f.data);
      if (!f.globals.empty()) writeFile(std::string(out) + "/" + f.name + ".glob", f.globals);
      continue;
    }
    EXPECT_EQ(readFile(fixture("jbig2/" + f.name + ".jb2")), f.data) << f.name;
    if (!f.globals.empty()) {
      EXPECT_EQ(readFile(fixture("jbig2/" + f.name + ".glob")), f.globals) << f.name;
    }
    EXPECT_LT(f.data.size(), 8192u);
  }
}

TEST(JBIG2FixtureTest, DecodeAsTheReferenceDecoderDoes) {
  // In a writing run the images may not match the new streams yet, so nothing is decoded.
  if (getenv("TAVI_WRITE_JBIG2_FIXTURES")) GTEST_SKIP();
  for (const jbig2fixtures::Fixture &f : jbig2fixtures::all()) {
    std::string data = readFile(fixture("jbig2/" + f.name + ".jb2"));
    std::string globals = f.globals.empty() ? "" : readFile(fixture("jbig2/" + f.name + ".glob"));
    jbig2test::Pbm expected = jbig2test::readPbm(fixture("jbig2/" + f.name + ".pbm"));
    // An image without a width ends the whole test here, while a raster mismatch below is recorded
    // and the loop goes on to the next fixture.
    ASSERT_GT(expected.width, 0) << f.name;
    EXPECT_EQ(jbig2test::decodeBlack(data, f.globals.empty() ? nullptr : &globals), expected.raster)
        << f.name;
  }
}
