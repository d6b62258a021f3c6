// File names of the exports: names from document data as one safe
// component, the XML side folder and the BMP base name.
#include "export/ExportPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "ExportTestSupport.h"

namespace {

// Path separators, NUL, control bytes and DEL each become one underscore, while dots stay. So
// "../../etc/passwd" turns into the single component ".._.._etc_passwd", which names a file and
// climbs nowhere. The NUL case needs its explicit length of 3, since the literal alone would end
// at "a".
TEST(ExportPath, SafeComponents) {
  const struct {
    std::string name, expected;
  } cases[] = {
      {"ArialMT", "ArialMT"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b", "a_b"},
      {std::string("a\0b", 3), "a_b"},
      {"tab\there\x7f", "tab_here_"},
      {".", "fallback"},
      {"..", "fallback"},
      {"", "fallback"},
      {std::string(500, 'x'), std::string(ExportPath::kMaxComponent, 'x')},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExportPath::safeComponent(c.name, "fallback"), c.expected) << c.name;
}

// The folder comes from the output and the name from the document, less its last extension only.
// An output without a folder, "-" included, gives "./", and a leading point starts no extension. A
// document name that is null or ends in ".." leaves "document".
TEST(ExportPath, SideFolders) {
  const struct {
    const char *output;
    const char *document;
    std::string expected;
  } cases[] = {
      {"/out/doc.xml", "/pdf/report.final.pdf", "/out/ElementsOf.report.final"},
      {"C:\\out\\doc.xml", "D:\\pdf\\report.final.pdf", "C:\\out/ElementsOf.report.final"},
      {"out.xml", "report.pdf", "./ElementsOf.report"},
      {"-", "report.pdf", "./ElementsOf.report"},
      {"/out/doc.xml", "README", "/out/ElementsOf.README"},
      {"/out/doc.xml", nullptr, "/out/ElementsOf.document"},
      {"/out/doc.xml", "http://host/a/../..", "/out/ElementsOf.document"},
      {"/doc.xml", "/x/.hidden", "/ElementsOf..hidden"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExportPath::sideFolder(c.output, c.document), c.expected)
        << c.output << " " << (c.document ? c.document : "(none)");
}

TEST(ExportPath, BaseNamesCutOnlyInTheLastComponent) {
  const struct {
    std::string output, expected;
  } cases[] = {
      {"/out/scan.bmp", "/out/scan"}, {"/out/scan", "/out/scan"},
      {"/my.dir/out", "/my.dir/out"}, {"C:\\my.dir\\out", "C:\\my.dir\\out"},
      {"/out/a.b.bmp", "/out/a.b"},   {"/out/.bmp", "/out/.bmp"},
  };
  for (const auto &c : cases) EXPECT_EQ(ExportPath::baseName(c.output), c.expected) << c.output;
}

// The link points at a target that does not exist, so an open that followed it would create the
// target. That is why the test also looks for the target after both refusals.
TEST(ExportPath, ExclusiveCreationRefusesExistingFilesAndLinks) {
  ScratchFolder dir("exportpath");
  std::string file = dir / "f", link = dir / "l";
  int fd = ExportPath::createExclusive(file);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ExportPath::finish(fd, ExportPath::writeAll(fd, "abc", 3)));
  EXPECT_LT(ExportPath::createExclusive(file), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), link.c_str()), 0);
  EXPECT_LT(ExportPath::createExclusive(link), 0);
  EXPECT_LT(ExportPath::createTruncated(link, true), 0);
  EXPECT_NE(access((dir / "target").c_str(), F_OK), 0);
  // Finishing without a write leaves the file empty, which shows that the earlier "abc" was cut
  // away.
  fd = ExportPath::createTruncated(file, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ExportPath::finish(fd, true));
  EXPECT_EQ(readFile(file), "");
}

}  // namespace
