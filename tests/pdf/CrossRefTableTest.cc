#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdf/CrossRefTable.h"
#include "pdf/PdfObject.h"
#include "stream/MemStream.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

namespace {

// A table read from bytes held by the fixture.
struct Table {
  std::string data;
  std::unique_ptr<MemStream> str;
  std::unique_ptr<CrossRefTable> xref;

  explicit Table(std::string bytes) : data(std::move(bytes)) {
    PdfObject none;
    none.initNull();
    str.reset(new MemStream(data.data(), 0, (uint32_t)data.size(), &none));
    xref.reset(new CrossRefTable(str.get()));
  }
  // The integer value of object num (gen 0), or -1.
  int intObject(int num, int gen = 0) {
    PdfObject obj;
    int v = xref->fetch(num, gen, &obj)->isInt() ? obj.getInt() : -1;
    obj.free();
    return v;
  }
  std::string nameObject(int num) {
    PdfObject obj;
    std::string v = xref->fetch(num, 0, &obj)->isName() ? obj.getName() : "";
    obj.free();
    return v;
  }
  // Whether the scan rebuilt the table: only the scan records "endstream"
  // lines (for documents that have streams).
  bool rebuilt() const {
    uint32_t end;
    return xref->getStreamEnd(0, &end);
  }
};

// Bytes with objects whose offsets are recorded, for hand-made sections.
struct RawPdf {
  std::string out = "%PDF-1.5\n";
  std::vector<long> offsets = std::vector<long>(64, -1);
  void obj(int num, const std::string &body, int gen = 0) {
    offsets[num] = (long)out.size();
    out += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
  }
  long pos() const { return (long)out.size(); }
  // A cross-reference stream of the rows given (big-endian fields of the
  // widths w).
  void xrefStream(int num, const std::vector<int> &w, const std::vector<std::vector<long>> &rows,
                  const std::string &extra) {
    std::string data;
    for (const auto &row : rows) {
      for (int f = 0; f < 3; ++f) {
        for (int k = w[f] - 1; k >= 0; --k) data += (char)((row[f] >> (8 * k)) & 0xff);
      }
    }
    obj(num, "<< /Type /XRef /W [" + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                 std::to_string(w[2]) + "] /Length " + std::to_string(data.size()) + " " + extra +
                 " >>\nstream\n" + data + "\nendstream");
  }
  void startxref(long at) { out += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }
  // An object stream holding data; dict gives its /N, /First and filters.
  void objStm(int num, const std::string &dict, const std::string &data) {
    obj(num, "<< /Type /ObjStm " + dict + " /Length " + std::to_string(data.size()) +
                 " >>\nstream\n" + data + "\nendstream");
  }
  // Ends the file with cross-reference stream num (widths 1 4 2): every
  // object written so far at its offset, and the compressed members given
  // as {number, {stream, index}}.
  void endWithXrefStream(int num, const std::vector<std::pair<int, std::pair<long, long>>> &members,
                         const std::string &extra) {
    long x = pos();
    std::vector<std::vector<long>> rows(num + 1, std::vector<long>{0, 0, 0});
    for (int i = 0; i < num; ++i) {
      if (offsets[i] >= 0) rows[i] = {1, offsets[i], 0};
    }
    for (const auto &m : members) rows[m.first] = {2, m.second.first, m.second.second};
    rows[num] = {1, x, 0};
    xrefStream(num, {1, 4, 2}, rows, extra);
    startxref(x);
  }
};

std::string basicDoc() {
  PdfWriter w;
  int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
  w.add("42");
  w.add("/Seven");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  return w.finish();
}

// Appends an incremental update that gives object num the body and points
// its trailer's /Prev at prev.
std::string appendUpdate(const std::string &base, int num, const std::string &body, long prev,
                         int size, const std::string &extraTrailer = "") {
  std::string out = base;
  long objPos = (long)out.size();
  out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  long xrefPos = (long)out.size();
  char line[32];
  snprintf(line, sizeof line, "%010ld 00000 n\r\n", objPos);
  out += "xref\n" + std::to_string(num) + " 1\n" + line;
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root 4 0 R /Prev " +
         std::to_string(prev) + " " + extraTrailer + " >>\nstartxref\n" + std::to_string(xrefPos) +
         "\n%%EOF\n";
  return out;
}

long startxrefOf(const std::string &pdf) {
  size_t at = pdf.rfind("startxref");
  return atol(pdf.c_str() + at + 10);
}

}  // namespace

TEST(CrossRefTable, ClassicTableAndFetch) {
  Table t(basicDoc());
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.xref->getRootNum(), 4);
  EXPECT_EQ(t.xref->getRootGen(), 0);
  EXPECT_GE(t.xref->getNumObjects(), 5);  // tables grow in steps
  EXPECT_EQ(t.intObject(2), 42);
  EXPECT_EQ(t.nameObject(3), "Seven");
  EXPECT_EQ(t.intObject(2, 1), -1);  // wrong generation
  EXPECT_EQ(t.intObject(5), -1);     // past the table
  EXPECT_EQ(t.intObject(-1), -1);
  EXPECT_EQ(t.intObject(0), -1);  // free
  EXPECT_EQ(t.xref->getLastXRefPos(), (uint32_t)startxrefOf(t.data));
  // The trailer resolves through the table.
  PdfObject root;
  EXPECT_TRUE(t.xref->getTrailerDict()->dictLookup("Root", &root)->isDict("Catalog"));
  root.free();
}

// A table entry that points at another object's header gives null.
TEST(CrossRefTable, OffsetAtAnotherObjectGivesNull) {
  PdfWriter w;
  w.setRoot(w.add("<< /Type /Catalog >>"));
  w.add("7");
  w.add("8");
  std::string pdf = w.finish();
  char wrong[16], right[16];
  snprintf(right, sizeof right, "%010ld", w.offsetOf(2));
  snprintf(wrong, sizeof wrong, "%010ld", w.offsetOf(3));
  size_t at = pdf.find(right, pdf.find("xref"));
  pdf.replace(at, 10, wrong);
  Table t(pdf);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(2), -1);
  EXPECT_EQ(t.intObject(3), 8);
}

TEST(CrossRefTable, IncrementalUpdatesNewestWins) {
  std::string base = basicDoc();
  std::string v2 = appendUpdate(base, 2, "43", startxrefOf(base), 5);
  std::string v3 = appendUpdate(v2, 3, "/Eight", startxrefOf(v2), 5);
  Table t(v3);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(2), 43);
  EXPECT_EQ(t.nameObject(3), "Eight");
}

TEST(CrossRefTable, PrevLoopsEnd) {
  std::string base = basicDoc();
  // The update's /Prev names its own section.
  std::string self = base;
  long objPos = (long)self.size();
  self += "2 0 obj\n99\nendobj\n";
  long xrefPos = (long)self.size();
  char line[32];
  snprintf(line, sizeof line, "%010ld 00000 n\r\n", objPos);
  self += std::string("xref\n2 1\n") + line + "trailer\n<< /Size 5 /Root 4 0 R /Prev " +
          std::to_string(xrefPos) + " >>\nstartxref\n" + std::to_string(xrefPos) + "\n%%EOF\n";
  Table t(self);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(2), 99);

  // A -> B -> A.
  std::string a = appendUpdate(base, 2, "10", startxrefOf(base), 5);
  long aPos = startxrefOf(a);
  std::string b = appendUpdate(a, 3, "11", aPos, 5);
  long bPos = startxrefOf(b);
  std::string loop = b;
  size_t prevAt = loop.rfind("/Prev " + std::to_string(startxrefOf(base)), aPos + 100);
  ASSERT_NE(prevAt, std::string::npos);
  std::string target = std::to_string(bPos);
  std::string field = std::to_string(startxrefOf(base));
  ASSERT_LE(target.size(), field.size());
  loop.replace(prevAt + 6, field.size(), std::string(field.size() - target.size(), '0') + target);
  Table t2(loop);
  ASSERT_TRUE(t2.xref->isOk());
  EXPECT_EQ(t2.intObject(3), 11);
}

// The first subsection "1 n" whose first line is the free-list head is
// numbered one too high.
TEST(CrossRefTable, OffByOneSubsection) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(2, "5");
  p.obj(3, "6");
  long x = p.pos();
  char line[64];
  p.out += "xref\n1 4\n0000000000 65535 f\r\n";
  for (int i = 1; i <= 3; ++i) {
    snprintf(line, sizeof line, "%010ld 00000 n\r\n", p.offsets[i]);
    p.out += line;
  }
  p.out += "trailer\n<< /Size 4 /Root 1 0 R >>\n";
  p.startxref(x);
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(2), 5);
  EXPECT_EQ(t.intObject(3), 6);
  EXPECT_EQ(t.xref->getEntry(0)->type, xrefEntryFree);
  EXPECT_EQ(t.xref->getEntry(0)->gen, 65535);
}

TEST(CrossRefTable, StreamWidthsAndIndex) {
  struct Case {
    const char *what;
    std::vector<int> w;
    bool withIndex;
  } cases[] = {{"W 1 2 1", {1, 2, 1}, false},
               {"W 0 3 0", {0, 3, 0}, false},
               {"W 1 4 2 with Index", {1, 4, 2}, true}};
  for (const Case &c : cases) {
    RawPdf p;
    p.obj(1, "<< /Type /Catalog >>");
    p.obj(2, "77");
    long x = p.pos();
    std::vector<std::vector<long>> rows;
    if (!c.withIndex) rows.push_back({c.w[0] ? 0 : 1, 0, 0});  // object 0 (free)
    rows.push_back({1, p.offsets[1], 0});
    rows.push_back({1, p.offsets[2], 0});
    rows.push_back({1, x, 0});
    if (c.w[0] == 0) {
      // Without a type field every row is uncompressed; object 0 too.
      rows[0] = {1, 0, 0};
    }
    p.xrefStream(3, c.w, rows,
                 std::string("/Size 4 /Root 1 0 R") + (c.withIndex ? " /Index [1 3]" : ""));
    p.startxref(x);
    Table t(p.out);
    ASSERT_TRUE(t.xref->isOk()) << c.what;
    EXPECT_EQ(t.intObject(2), 77) << c.what;
    EXPECT_EQ(t.xref->getEntry(2)->type, xrefEntryUncompressed) << c.what;
    EXPECT_FALSE(t.rebuilt()) << c.what;
  }
}

// A width of 5, a broken startxref, a truncated file and a broken /Prev are
// all read by the scan.
TEST(CrossRefTable, DamagedFilesAreRebuilt) {
  std::vector<std::pair<std::string, std::string>> cases;
  {
    RawPdf p;
    p.obj(1, "<< /Type /Catalog >>");
    p.obj(2, "77");
    long x = p.pos();
    p.xrefStream(3, {1, 5, 1}, {{0, 0, 0}, {1, p.offsets[1], 0}, {1, p.offsets[2], 0}},
                 "/Size 3 /Root 1 0 R");
    p.startxref(x);
    cases.push_back({"width 5", p.out});
  }
  std::string base = basicDoc();
  // The document with its startxref offset written as `offset`.
  auto withStartxref = [&](const char *offset) {
    size_t at = base.rfind("startxref") + 10;
    return base.substr(0, at) + offset + base.substr(at + std::to_string(startxrefOf(base)).size());
  };
  cases.push_back({"wrong startxref", withStartxref("17")});
  cases.push_back({"startxref 0", withStartxref("0")});
  {
    // Two lines of the table are missing before "trailer".
    std::string s = base;
    size_t first = s.find("\r\n", s.find("xref\n0 5\n")) + 2;
    s.erase(first, 40);
    cases.push_back({"truncated table", s});
  }
  {
    // Every offset of the table points a few bytes into its object.
    std::string s = base;
    for (size_t at = s.find(" 00000 n"); at != std::string::npos; at = s.find(" 00000 n", at + 1)) {
      char shifted[24];
      snprintf(shifted, sizeof shifted, "%010ld", atol(s.substr(at - 10, 10).c_str()) + 5);
      s.replace(at - 10, 10, shifted);
    }
    cases.push_back({"offsets shifted", s});
  }
  {
    // The root's entry is marked free.
    std::string s = base;
    size_t rootLine = s.find("\r\n", s.find("xref\n0 5\n")) + 2 + 3 * 20;
    s[rootLine + 17] = 'f';
    cases.push_back({"root entry free", s});
  }
  cases.push_back({"no startxref", base.substr(0, base.rfind("startxref"))});
  cases.push_back({"broken Prev", appendUpdate(base, 2, "43", 3, 5)});
  cases.push_back({"huge startxref",
                   base.substr(0, base.rfind("startxref")) + "startxref\n99999999999\n%%EOF\n"});
  for (auto &[what, pdf] : cases) {
    Table t(pdf);
    ASSERT_TRUE(t.xref->isOk()) << what;
    EXPECT_GT(t.xref->getRootNum(), 0) << what;
    PdfObject root;
    EXPECT_TRUE(t.xref->fetch(t.xref->getRootNum(), 0, &root)->isDict("Catalog")) << what;
    root.free();
  }
}

// The table records which repair ran and tells the error reporter why.
TEST(CrossRefTable, EachRepairIsRecordedAndReported) {
  std::string base = basicDoc();
  std::string shifted = base;
  for (size_t at = shifted.find(" 00000 n"); at != std::string::npos;
       at = shifted.find(" 00000 n", at + 1)) {
    char moved[24];
    snprintf(moved, sizeof moved, "%010ld", atol(shifted.substr(at - 10, 10).c_str()) + 5);
    shifted.replace(at - 10, 10, moved);
  }
  std::string noRoot = base;
  noRoot.replace(noRoot.find("/Root 4 0 R"), 11, "           ");
  struct Case {
    const char *what;
    std::string pdf;
    CrossRefRepair repair;
    const char *reason;
  };
  const Case cases[] = {
      {"sound", base, CrossRefRepair::none, nullptr},
      {"no startxref", base.substr(0, base.rfind("startxref")), CrossRefRepair::noStartXref,
       "no startxref"},
      {"broken Prev", appendUpdate(base, 2, "43", 3, 5), CrossRefRepair::damagedSections,
       "damaged cross-reference section"},
      {"offsets shifted", shifted, CrossRefRepair::rootMisplaced, "miss the catalog"},
      {"no root", noRoot, CrossRefRepair::noRoot, "no root"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    Table t(c.pdf);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(t.xref->isOk());
    EXPECT_EQ(t.xref->getRepair(), c.repair);
    if (c.reason) {
      EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

// Without a trailer or any dictionary naming a root, the scan takes the last
// object whose dictionary has /Type /Catalog.
TEST(CrossRefTable, WithoutARootTheLastCatalogIsTheRoot) {
  std::string base = basicDoc();
  std::string twoCatalogs =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\n"
      "5 0 obj\n<< /Type /Catalog >>\nendobj\n6 0 obj << /Type /Pages >> endobj\n";
  struct Case {
    const char *what;
    std::string pdf;
    int root;
  };
  const Case cases[] = {
      {"no trailer", base.substr(0, base.find("trailer")), 4},
      {"cut inside the table", base.substr(0, base.find("xref") + 40), 4},
      {"two catalogs", twoCatalogs, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Table t(c.pdf);
    ASSERT_TRUE(t.xref->isOk());
    EXPECT_EQ(t.xref->getRootNum(), c.root);
    PdfObject root;
    EXPECT_TRUE(t.xref->fetch(t.xref->getRootNum(), 0, &root)->isDict("Catalog"));
    root.free();
    PdfObject ref;
    EXPECT_TRUE(t.xref->getTrailerDict()->dictLookupNF("Root", &ref)->isRef());
    EXPECT_EQ(ref.getRefNum(), c.root);
    ref.free();
  }
}

TEST(CrossRefTable, NoRootFailsWithCode3) {
  std::string base = basicDoc();
  // No trailer anywhere, no dictionary names a root and none is a catalog.
  std::string s = base.substr(0, base.find("trailer"));
  s.replace(s.find("/Catalog"), 8, "/Katalog");
  Table t(s);
  EXPECT_FALSE(t.xref->isOk());
  EXPECT_EQ(t.xref->getErrorCode(), 3);
  Table empty("");
  EXPECT_FALSE(empty.xref->isOk());
  EXPECT_EQ(empty.xref->getErrorCode(), 3);
}

TEST(CrossRefTable, ScanRules) {
  std::string s = "%PDF-1.4\n";
  s += "1 0 obj << /Type /Catalog >> endobj\n";
  s += "12 0 obj 1 endobj\n";
  s += "12 0 obj 2 endobj\n";  // the later one of equal generation wins
  s += "13 1 obj 3 endobj\n";
  s += "13 0 obj 4 endobj\n";          // a lower generation does not replace
  s += "2147483600 0 obj 5 endobj\n";  // a stray huge number is ignored
  s += "14 0 obj << /Length 300 >>\nstream\nabc\nendstream\nendobj\n";
  s += std::string(300, 'x') + " 15 0 obj\n";  // "obj" beyond byte 255 of a long line
  s += "   trailer << /Root 1 0 R >>\n";
  Table t(s);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.xref->getRootNum(), 1);
  EXPECT_EQ(t.intObject(12), 2);
  EXPECT_EQ(t.intObject(13, 1), 3);
  EXPECT_EQ(t.intObject(13, 0), -1);
  EXPECT_LT(t.xref->getNumObjects(), 1 << 20);
  uint32_t end = 0;
  ASSERT_TRUE(t.xref->getStreamEnd(0, &end));
  EXPECT_EQ(end, (uint32_t)s.find("endstream"));
  EXPECT_FALSE(t.xref->getStreamEnd(end + 1, &end));
  // The stream's data run to its "endstream" line, not to its /Length.
  PdfObject stream;
  ASSERT_TRUE(t.xref->fetch(14, 0, &stream)->isStream());
  Stream *str = stream.getStream();
  str->reset();
  std::string data;
  int c;
  while ((c = str->readByte()) >= 0) data += (char)c;
  EXPECT_EQ(data, "abc\n");
  stream.free();
}

// A section past the size cap fails to the scan instead of allocating.
TEST(CrossRefTable, HugeSectionsFailToTheScan) {
  std::string base = basicDoc();
  std::string s = base;
  size_t at = s.find("xref\n0 5");
  s.replace(at, 8, "xref\n0 2000000000");
  Table t(s);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_LE(t.xref->getNumObjects(), t.xref->getMaxEntries());
  EXPECT_EQ(t.intObject(2), 42);

  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  long x = p.pos();
  p.xrefStream(2, {1, 2, 1}, {{0, 0, 0}, {1, p.offsets[1], 0}}, "/Size 2000000000 /Root 1 0 R");
  p.startxref(x);
  Table t2(p.out);
  ASSERT_TRUE(t2.xref->isOk());
  EXPECT_LT(t2.xref->getNumObjects(), 1 << 20);
}

// The XRefStm names: 0 the stream, 1 the classic table itself, 2 another
// classic table that no chain reaches.
std::string hybridDoc(int target) {
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(2, "21");
  p.obj(3, "31");
  long stm = p.pos();
  // The stream describes object 3, which the table leaves out.
  p.xrefStream(4, {1, 4, 1}, {{1, p.offsets[3], 0}}, "/Size 5 /Index [3 1]");
  char line[64];
  long other = p.pos();
  snprintf(line, sizeof line, "%010ld 00000 n\r\n", p.offsets[3]);
  p.out += std::string("xref\n3 1\n") + line + "trailer\n<< /Size 5 >>\n";
  long x = p.pos();
  p.out += "xref\n0 3\n0000000000 65535 f\r\n";
  for (int i = 1; i <= 2; ++i) {
    snprintf(line, sizeof line, "%010ld 00000 n\r\n", p.offsets[i]);
    p.out += line;
  }
  long at = target == 0 ? stm : target == 1 ? x : other;
  p.out += "trailer\n<< /Size 5 /Root 1 0 R /XRefStm " + std::to_string(at) + " >>\n";
  p.startxref(x);
  return p.out;
}

TEST(CrossRefTable, HybridFile) {
  Table t(hybridDoc(0));
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(2), 21);
  EXPECT_EQ(t.intObject(3), 31);
  EXPECT_FALSE(t.rebuilt());

  // An XRefStm at the section being read ends there.
  Table self(hybridDoc(1));
  ASSERT_TRUE(self.xref->isOk());
  EXPECT_EQ(self.intObject(2), 21);
  EXPECT_EQ(self.intObject(3), -1);

  // An XRefStm that holds a classic table is damage: the scan takes over.
  Table classic(hybridDoc(2));
  ASSERT_TRUE(classic.xref->isOk());
  EXPECT_TRUE(classic.rebuilt());
  EXPECT_EQ(classic.intObject(3), 31);
}

TEST(CrossRefTable, ObjectStreams) {
  // Object stream 5 holds 6 and 7; its offsets are relative to /First.
  // The first object starts 5 bytes after /First: the bytes before it are
  // skipped.
  std::string pairs = "6 5 7 8 ";
  std::string objs = "junk 61 /Seventy";
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.objStm(5, "/N 2 /First " + std::to_string(pairs.size()), pairs + objs);
  // Stream 8 has decreasing offsets; stream 9 names itself as compressed.
  std::string bad = "10 5 11 0 1 2";
  p.objStm(8, "/N 2 /First 10", bad);
  long x = p.pos();
  p.xrefStream(12, {1, 4, 2},
               {{0, 0, 0},
                {1, p.offsets[1], 0},
                {0, 0, 0},
                {0, 0, 0},
                {0, 0, 0},
                {1, p.offsets[5], 0},
                {2, 5, 0},
                {2, 5, 1},
                {1, p.offsets[8], 0},
                {2, 9, 0},
                {2, 8, 0},
                {2, 8, 1},
                {1, x, 0}},
               "/Size 13 /Root 1 0 R");
  p.startxref(x);
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(6), 61);
  EXPECT_EQ(t.nameObject(7), "Seventy");
  EXPECT_EQ(t.intObject(7), -1);
  EXPECT_EQ(t.intObject(6, 1), -1);  // compressed objects have generation 0
  EXPECT_EQ(t.intObject(9), -1);     // its own stream is compressed: no recursion
  EXPECT_EQ(t.intObject(10), -1);    // decreasing offsets: nothing
  EXPECT_EQ(t.intObject(11), -1);
  EXPECT_EQ(t.intObject(6), 61);  // and back to the first stream
}

TEST(CrossRefTable, Permissions) {
  Table t(basicDoc());
  // Unencrypted: everything allowed, printing not limited.
  EXPECT_TRUE(t.xref->mayPrint());
  EXPECT_FALSE(t.xref->isPrintLimited());
  EXPECT_TRUE(t.xref->mayCopy());
  EXPECT_TRUE(t.xref->mayAssemble());

  unsigned char key[16] = {1, 2, 3, 4, 5};
  t.xref->setEncryption(-60, false, key, 5, 2, 3, encryptRC4);
  EXPECT_TRUE(t.xref->isEncrypted());
  EXPECT_TRUE(t.xref->mayPrint());
  EXPECT_FALSE(t.xref->isPrintLimited());
  EXPECT_FALSE(t.xref->mayChange());
  EXPECT_FALSE(t.xref->mayCopy());
  EXPECT_FALSE(t.xref->mayAddNotes());
  EXPECT_FALSE(t.xref->mayFillForm());
  EXPECT_TRUE(t.xref->mayExtractForAccessibility());
  EXPECT_FALSE(t.xref->mayAssemble());

  Table o(basicDoc());
  o.xref->setEncryption(-60, true, key, 40, 2, 3, encryptRC4);
  EXPECT_TRUE(o.xref->mayCopy());
  EXPECT_TRUE(o.xref->mayAssemble());
  EXPECT_FALSE(o.xref->isPrintLimited());
  EXPECT_FALSE(o.xref->mayCopy(true));  // the owner password ignored
  const unsigned char *k;
  EncryptionAlgorithm alg;
  int len;
  o.xref->getEncryption(&k, &alg, &len);
  EXPECT_EQ(len, 16);  // clamped
}

TEST(CrossRefTable, ReadHintBits) {
  const unsigned char bytes[] = {0xa5, 0x0f, 0xff, 0x00, 0x81};
  EXPECT_EQ(readHintBits(0, 4, bytes), 0xau);
  EXPECT_EQ(readHintBits(4, 8, bytes), 0x50u);
  EXPECT_EQ(readHintBits(12, 12, bytes), 0xfffu);
  EXPECT_EQ(readHintBits(0, 0, bytes), 0u);
  EXPECT_EQ(readHintBits(8, 32, bytes), 0x0fff0081u);
  EXPECT_EQ(makeU16BE(bytes), 0xa50fu);
  EXPECT_EQ(makeU32BE(bytes), 0xa50fff00u);
}

// A document opened from memory that is shorter than 1 KiB still finds its
// startxref (the table is read, not rebuilt).
TEST(CrossRefTable, ShortMemoryDocumentReadsItsTable) {
  std::string pdf = basicDoc();
  ASSERT_LT(pdf.size(), 1024u);
  Table t(pdf);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.xref->getLastXRefPos(), (uint32_t)startxrefOf(pdf));
}

// Thousands of broken object dictionaries do not hide the trailer.
TEST(CrossRefTable, ScanOfManyBrokenObjects) {
  std::string s = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
  for (int i = 2; i < 3000; ++i) s += std::to_string(i) + " 0 obj << /A [ << (\n";
  s += "trailer << /Root 1 0 R >>\n";
  Table t(s);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.xref->getRootNum(), 1);
}

// An unknown type in an unset entry fails the section; entries already set
// by a newer section are passed over whatever their type.
TEST(CrossRefTable, StreamEntryTypes) {
  for (int type : {3, 7}) {
    RawPdf p;
    p.obj(1, "<< /Type /Catalog >>");
    p.obj(2, "77");
    long x = p.pos();
    p.xrefStream(3, {1, 2, 1}, {{0, 0, 0}, {1, p.offsets[1], 0}, {type, 0, 0}, {1, x, 0}},
                 "/Size 4 /Root 1 0 R");
    p.startxref(x);
    Table t(p.out);
    ASSERT_TRUE(t.xref->isOk());
    EXPECT_TRUE(t.rebuilt());
    EXPECT_EQ(t.intObject(2), 77);
  }
  // The newer stream sets object 2; the older one's bad type for it is
  // never looked at.
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.obj(2, "77");
  long older = p.pos();
  p.xrefStream(3, {1, 2, 1}, {{0, 0, 0}, {1, p.offsets[1], 0}, {9, 0, 0}}, "/Size 3 /Root 1 0 R");
  long newer = p.pos();
  p.xrefStream(4, {1, 2, 1}, {{1, p.offsets[2], 0}},
               "/Size 5 /Index [2 1] /Root 1 0 R /Prev " + std::to_string(older));
  p.startxref(newer);
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_FALSE(t.rebuilt());
  EXPECT_EQ(t.intObject(2), 77);
}

// Reading object stream 5 needs its /N and /Length, which live in object
// stream 8: the nested read must not disturb the outer one.
TEST(CrossRefTable, NestedObjectStreams) {
  std::string inner = "9 0 10 2 2 4";  // objects 9 (= 2) and 10 (= 4)
  std::string outer = "6 0 7 3 61 62";
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.objStm(8, "/N 2 /First 9", inner);
  p.objStm(5, "/N 9 0 R /First 8", outer);
  p.endWithXrefStream(11, {{6, {5, 0}}, {7, {5, 1}}, {9, {8, 0}}, {10, {8, 1}}},
                      "/Size 12 /Root 1 0 R");
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(6), 61);
  EXPECT_EQ(t.intObject(10), 4);
  EXPECT_EQ(t.intObject(7), 62);
  EXPECT_EQ(t.intObject(9), 2);
}

// An object stream whose /N lives inside itself cannot be read, and asking
// for it does not recurse.
TEST(CrossRefTable, ObjectStreamNeedingItself) {
  std::string data = "6 0 7 2 2 5";
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.objStm(5, "/N 6 0 R /First 8", data);
  p.endWithXrefStream(8, {{6, {5, 0}}, {7, {5, 1}}}, "/Size 9 /Root 1 0 R");
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(6), -1);
  EXPECT_EQ(t.intObject(7), -1);
}

// An object stream that claims 10^8 members over a million real pairs reads
// only as many pairs as the table has entries, and parses a member when it
// is asked for.
TEST(CrossRefTable, ObjectStreamCountBoundByTheTable) {
  std::string pairs = "6 0 7 3 ";
  pairs.reserve(4000008);
  for (int i = 0; i < 1000000; ++i) pairs += "0 6 ";
  std::string data = PdfWriter::flate(pairs + "61 62");
  RawPdf p;
  p.obj(1, "<< /Type /Catalog >>");
  p.objStm(5, "/N 100000000 /First " + std::to_string(pairs.size()) + " /Filter /FlateDecode",
           data);
  p.endWithXrefStream(8, {{6, {5, 0}}, {7, {5, 1}}}, "/Size 9 /Root 1 0 R");
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.intObject(7), 62);
  EXPECT_EQ(t.intObject(6), 61);
  EXPECT_EQ(t.intObject(0), -1);
}

// The scan indexes the members of the object streams it passes: a plain
// object of the same number wins, and without a trailer the catalog is
// found among the members.
TEST(CrossRefTable, RepairIndexesObjectStreamMembers) {
  std::string pairs = "1 0 2 34 3 71 ";
  std::string objs = "<< /Type /Catalog /Pages 2 0 R >> << /Type /Pages /Kids [] /Count 0 >> 33";
  RawPdf p;
  p.obj(3, "44");
  p.objStm(5, "/N 3 /First " + std::to_string(pairs.size()), pairs + objs);
  p.obj(4, "<< /Type /Page /Parent 2 0 R >>");
  // Cut before any cross-reference data: the file must be rebuilt.
  Table t(p.out);
  ASSERT_TRUE(t.xref->isOk());
  EXPECT_EQ(t.xref->getRootNum(), 1);
  EXPECT_EQ(t.intObject(3), 44);
  ScopedPdfObject pages;
  EXPECT_TRUE(t.xref->fetch(2, 0, &pages)->isDict("Pages"));
  pages.free();
  const CrossRefEntry *e = t.xref->getEntry(2);
  EXPECT_EQ(e->type, xrefEntryCompressed);
  EXPECT_EQ(e->offset, 5u);
  EXPECT_EQ(e->gen, 1);

  // A plain catalog is the root even when a member is one too.
  RawPdf q;
  q.objStm(5, "/N 3 /First " + std::to_string(pairs.size()), pairs + objs);
  q.obj(9, "<< /Type /Catalog /Pages 2 0 R >>");
  Table u(q.out);
  ASSERT_TRUE(u.xref->isOk());
  EXPECT_EQ(u.xref->getRootNum(), 9);
  EXPECT_EQ(u.intObject(3), 33);
}

// What a folder above pdf/ keeps for a document: made by the first call, the
// same object for later calls, and deleted with the table.
struct CountedDocumentAttachment : DocumentAttachment {
  static inline int alive = 0;
  CountedDocumentAttachment() { ++alive; }
  ~CountedDocumentAttachment() override { --alive; }
  static DocumentAttachment *make() { return new CountedDocumentAttachment(); }
};

TEST(CrossRefTable, AttachmentMadeOnceAndDeletedWithTheTable) {
  {
    Table t(basicDoc());
    DocumentAttachment *a = t.xref->getAttachment(&CountedDocumentAttachment::make);
    EXPECT_EQ(t.xref->getAttachment(&CountedDocumentAttachment::make), a);
    EXPECT_EQ(CountedDocumentAttachment::alive, 1);
  }
  EXPECT_EQ(CountedDocumentAttachment::alive, 0);
}
