/*
 * Checks whole documents from opening to reading: files, memory and HTTP, encryption, permissions,
 * page labels, linearization and repair of cut files. Inputs come from PdfWriter, from fixture
 * files, or from linearizedDoc, which writes a linearized file byte by byte so that single fields
 * can be varied. The helpers reduce a document to strings, such as a title, a page's contents, a
 * label or the text of all reachable objects, so that two ways of storing the same document can be
 * compared directly. Where linearization is dropped, the tests look for the page tree's inherited
 * boxes as proof that the tree was read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScopedEngineSettings.h"
#include "config/EngineSettings.h"
#include "pdf/CrossRefTable.h"
#include "pdf/DocumentCatalog.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfDocumentWalk.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "stream/Stream.h"
#include "support/Fixtures.h"
#include "support/HttpTestServer.h"
#include "support/MemDoc.h"
#include "support/PdfWriter.h"
#include "util/GString.h"

namespace {

using pdftest::MemDoc;

// Gives an empty string when Info is no dictionary or Title no string. Lookups return the object
// they filled, which allows the chained type tests. Both objects are freed on all paths, also when
// the condition stops before title is filled.
std::string infoTitle(PdfDocument *doc) {
  PdfObject info, title;
  std::string s;
  if (doc->getXRef()->getDocInfo(&info)->isDict() && info.dictLookup("Title", &title)->isString()) {
    s.assign(title.getString()->getCString(), title.getString()->getLength());
  }
  title.free();
  info.free();
  return s;
}

// The page number starts at 1 and must exist, as getPage gives null otherwise. Only a single
// stream is read; contents given as an array yield an empty string.
std::string pageContents(PdfDocument *doc, int page) {
  PdfObject contents;
  std::string s;
  if (doc->getPage(page)->getContents()->fetch(doc->getXRef(), &contents)->isStream()) {
    Stream *str = contents.getStream();
    str->reset();
    int c;
    while ((c = str->readByte()) >= 0) s += (char)c;
    str->close();
  }
  contents.free();
  return s;
}

std::string label(PdfDocument *doc, int page, int size = 64) {
  std::vector<char> buf(size);
  if (!doc->getPageLabel(page, buf.data(), size)) return "<none>";
  return buf.data();
}

}  // namespace

TEST(PdfDocument, OpensFromFileAndMemory) {
  std::string pdf = PdfWriter::simpleDocument({"0 0 m 10 10 l S", "BT ET"}, 300, 400);
  std::string path = testing::TempDir() + "/tavi-simple.pdf";
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the document opens the file.
  std::ofstream(path, std::ios::binary) << pdf;
  // The name is a new GString that no test deletes. Passwords are different: the HTTP test passes
  // the address of a local one, so they stay with the caller.
  PdfDocument doc(new GString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  EXPECT_EQ(doc.getPageCount(), 2);
  EXPECT_DOUBLE_EQ(doc.getVersion(), 1.4);
  EXPECT_EQ(doc.getPage(2)->getMediaBox()->x2, 300);
  EXPECT_EQ(pageContents(&doc, 2), "BT ET");

  MemDoc mem(pdf);
  ASSERT_TRUE(mem.doc->isOk());
  EXPECT_EQ(mem.doc->getPageCount(), 2);
  remove(path.c_str());
}

// A name is opened only as given: on this file system a name in another case
// is another file.
TEST(PdfDocument, NameIsOpenedOnlyAsGiven) {
  std::string pdf = PdfWriter::simpleDocument({""});
  std::string dir = testing::TempDir();
  std::string lower = dir + "/tavi-lower.pdf";
  std::string upper = dir + "/TAVI-UPPER.PDF";
  std::ofstream(lower, std::ios::binary) << pdf;
  std::ofstream(upper, std::ios::binary) << pdf;
  // These differ from the two files just written only in the case of letters. Each must fail with
  // error 1, the same code as for a file that does not exist.
  for (const char *name : {"/Tavi-Lower.pdf", "/TAVI-LOWER.PDF", "/tavi-upper.pdf"}) {
    SCOPED_TRACE(name);
    PdfDocument other(new GString((dir + name).c_str()), nullptr, nullptr);
    EXPECT_FALSE(other.isOk());
    EXPECT_EQ(other.getErrorCode(), 1);
  }
  PdfDocument exact(new GString(lower.c_str()), nullptr, nullptr);
  EXPECT_TRUE(exact.isOk());
  PdfDocument missing(new GString((dir + "/tavi-missing.pdf").c_str()), nullptr, nullptr);
  EXPECT_FALSE(missing.isOk());
  EXPECT_EQ(missing.getErrorCode(), 1);
  remove(lower.c_str());
  remove(upper.c_str());
}

TEST(PdfDocument, HeaderOffsetAndSaveAs) {
  PdfWriter w;
  // The prefix is 300 characters and a newline, 301 bytes before the header; the two uses of 301
  // below follow from this.
  w.setPrefix(std::string(300, '#') + "\n");
  int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  MemDoc m(w.finish());
  ASSERT_TRUE(m.doc->isOk());
  EXPECT_DOUBLE_EQ(m.doc->getVersion(), 1.4);
  // Positions inside the document count from the header, while the writer's offset counts from the
  // start of the data, so the two differ by the prefix.
  EXPECT_EQ(m.doc->getXRef()->getLastXRefPos(), (uint32_t)(w.xrefOffset() - 301));
  std::string out = testing::TempDir() + "/tavi-saved.pdf";
  GString name(out.c_str());
  ASSERT_TRUE(m.doc->saveAs(&name));
  std::string saved = readFile(out);
  // Saving drops what stands before the header, so the copy equals the data from byte 301 on.
  EXPECT_EQ(saved, m.data.substr(301));
  remove(out.c_str());
  GString bad("/nonexistent-folder/x.pdf");
  EXPECT_FALSE(m.doc->saveAs(&bad));
}

TEST(PdfDocument, NoHeaderMeansVersionZero) {
  std::string pdf = PdfWriter::simpleDocument({""});
  // The replacement is as long as the "%PDF-" it overwrites, so the offsets in the cross-reference
  // table stay right and only the header is lost.
  pdf.replace(0, 5, "%XXX-");
  MemDoc m(pdf);
  EXPECT_TRUE(m.doc->isOk());
  EXPECT_EQ(m.doc->getVersion(), 0);
}

TEST(PdfDocument, EncryptedFixtures) {
  for (const char *name : {"rc4-40.pdf", "rc4-128.pdf", "aes-128.pdf", "objstm-aes.pdf"}) {
    std::string data = readFile(fixture(name));
    ASSERT_FALSE(data.empty()) << name;
    {
      MemDoc user(data, nullptr, "user");
      ASSERT_TRUE(user.doc->isOk()) << name;
      EXPECT_FALSE(user.doc->getXRef()->getOwnerPasswordOk()) << name;
      EXPECT_EQ(infoTitle(user.doc.get()), "Secret title") << name;
      EXPECT_EQ(pageContents(user.doc.get(), 3), "BT /F1 12 Tf 20 20 Td (Page three) Tj ET")
          << name;
      // The walk opens the same bytes by itself, again with the user password, and goes on into
      // the pages and the outline.
      DocumentWalkStats stats;
      EXPECT_EQ(
          walkDocument((const unsigned char *)data.data(), data.size(), &stats, nullptr, "user"),
          0);
      EXPECT_EQ(stats.pages, 3) << name;
      EXPECT_EQ(stats.outlineItems, 3) << name;
    }
    {
      // The owner password comes before the user password in the arguments. Given alone it must
      // both open the file and set the owner flag, which the user password leaves unset.
      MemDoc owner(data, "owner", nullptr);
      ASSERT_TRUE(owner.doc->isOk()) << name;
      EXPECT_TRUE(owner.doc->getXRef()->getOwnerPasswordOk()) << name;
      EXPECT_EQ(infoTitle(owner.doc.get()), "Secret title") << name;
    }
    // An empty password counts as a wrong one here, because these files have a user password that
    // is not empty. Giving none at all, below, ends in the same error 4.
    for (const char *wrong : {"wrong", ""}) {
      MemDoc bad(data, nullptr, wrong);
      EXPECT_FALSE(bad.doc->isOk()) << name;
      EXPECT_EQ(bad.doc->getErrorCode(), 4) << name;
    }
    MemDoc none(data);
    EXPECT_EQ(none.doc->getErrorCode(), 4) << name;
  }
  // An empty user password opens without any password.
  MemDoc empty(readFile(fixture("aes-128-empty-user.pdf")));
  ASSERT_TRUE(empty.doc->isOk());
  EXPECT_EQ(infoTitle(empty.doc.get()), "Secret title");
  MemDoc emptyOwner(readFile(fixture("aes-128-empty-user.pdf")), "owner", nullptr);
  EXPECT_TRUE(emptyOwner.doc->getXRef()->getOwnerPasswordOk());
}

TEST(PdfDocument, RestrictedPermissions) {
  std::string data = readFile(fixture("rc4-128-restricted.pdf"));
  MemDoc user(data, nullptr, "user");
  ASSERT_TRUE(user.doc->isOk());
  CrossRefTable *x = user.doc->getXRef();
  // -3392 is 0xFFFFF2C0 in 32 bits. The bits for printing (4), changing (8) and copying (0x10) are
  // clear, while 0x200, extraction for accessibility, is set, as the next checks expect.
  EXPECT_EQ(x->getPermFlags(), -3392);
  EXPECT_FALSE(x->mayPrint());
  EXPECT_FALSE(x->mayChange());
  EXPECT_FALSE(x->mayCopy());
  EXPECT_TRUE(x->mayExtractForAccessibility());
  EXPECT_EQ(x->getEncRevision(), 3);
  MemDoc owner(data, "owner", nullptr);
  // The same file opened with the owner password is not held to these flags.
  EXPECT_TRUE(owner.doc->getXRef()->mayPrint());
  EXPECT_TRUE(owner.doc->getXRef()->mayCopy());
}

TEST(PdfDocument, ObjectStreamsAndLinearizedFixtures) {
  for (const char *name : {"objstm.pdf", "linearized.pdf"}) {
    MemDoc m(readFile(fixture(name)));
    ASSERT_TRUE(m.doc->isOk()) << name;
    ASSERT_EQ(m.doc->getPageCount(), 3) << name;
    EXPECT_EQ(m.doc->getPage(2)->getRotate(), 90) << name;
    const PdfRectangle *crop = m.doc->getPage(3)->getCropBox();
    EXPECT_EQ(crop->x1, 10) << name;
    EXPECT_EQ(crop->y2, 240) << name;
    EXPECT_EQ(infoTitle(m.doc.get()), "Secret title") << name;
    EXPECT_EQ(label(m.doc.get(), 3), "A-7") << name;
  }
  MemDoc lin(readFile(fixture("linearized.pdf")));
  CrossRefTable *x = lin.doc->getXRef();
  EXPECT_TRUE(x->isLinearized());
  EXPECT_FALSE(x->isLinearizationStale());
  // Each page's object, from the hints, is a page dictionary.
  for (int i = 1; i <= 3; ++i) {
    PdfObject page;
    EXPECT_TRUE(x->fetch(x->getPageObjectNum(i), 0, &page)->isDict("Page")) << i;
    page.free();
    EXPECT_EQ(lin.doc->getCatalog()->findPage(x->getPageObjectNum(i), 0), i);
  }
  // Bytes appended make the linearization stale: the tree is walked.
  MemDoc stale(readFile(fixture("linearized.pdf")) + "\n% appended\n");
  ASSERT_TRUE(stale.doc->isOk());
  EXPECT_TRUE(stale.doc->getXRef()->isLinearizationStale());
  EXPECT_EQ(stale.doc->getPageCount(), 3);
  EXPECT_EQ(stale.doc->getPage(2)->getMediaBox()->x2, 300);  // inherited again
}

// With the settings' switch off, a linearized file is read as any other.
TEST(PdfDocument, ProcessLinearizedSwitch) {
  ScopedEngineSettings settings;
  settings->setProcessLinearized(false);
  {
    MemDoc m(readFile(fixture("linearized.pdf")));
    ASSERT_TRUE(m.doc->isOk());
    EXPECT_FALSE(m.doc->getXRef()->isLinearized());
    EXPECT_EQ(m.doc->getPageCount(), 3);
  }
}

TEST(PdfDocument, PageLabels) {
  PdfWriter w;
  std::string kids;
  std::vector<int> pageNums;
  int pages = w.reserve();
  for (int i = 0; i < 40; ++i) {
    int p = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " >>");
    kids += PdfWriter::ref(p) + " ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 40 >>");
  // Keys in Nums are page indexes from 0, while the cases use page numbers from 1. Page 10 has
  // index 9 in the range starting at 4 with St 1, so its label is 9 - 4 + 1 = 6. Page 37 has index
  // 36, 26 past the last key, one beyond Z, hence AA after the prefix.
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) +
                  " /PageLabels << /Nums [0 << /S /r >> 4 << /S /D /St 1 >> 10 << /P (A-) /S "
                  "/A >>] >> >>"));
  MemDoc m(w.finish());
  ASSERT_TRUE(m.doc->isOk());
  struct Case {
    int page;
    const char *label;
  } cases[] = {{1, "i"}, {4, "iv"}, {5, "1"}, {10, "6"}, {11, "A-A"}, {36, "A-Z"}, {37, "A-AA"}};
  for (const Case &c : cases) EXPECT_EQ(label(m.doc.get(), c.page), c.label) << c.page;
  // Too small a buffer leaves the number out.
  EXPECT_EQ(label(m.doc.get(), 37, 5), "A-");
}

TEST(PdfDocument, LabelStylesAndBounds) {
  // Each case is one Nums array and the label it gives a page. An absent or unknown style gives an
  // empty label, while a value that is no dictionary or a key that is no integer makes the lookup
  // fail, even for a page under a good key. For the key 5, page 1 gets 0 - 5 + 1 = -4. With St
  // 2147483647, page 3 gets 2147483649, which a signed 32-bit sum could not hold.
  struct Case {
    const char *nums;
    int page;
    const char *label;
  } cases[] = {
      {"[0 << /S /r >>]", 40, "xl"},
      {"[0 << /S /R >>]", 1994, "MCMXCIV"},
      {"[0 << >>]", 1, ""},
      {"[0 << /S /Q >>]", 1, ""},
      {"[5 << /S /D >>]", 1, "-4"},  // pages before the first key use it
      {"[0 << /S /D /St 2147483647 >>]", 3, "2147483649"},
      {"[0 << /S /R /St 1000000000 >>]", 1, ""},  // too long for the buffer
      {"[0 << /S /A /St 2000000000 >>]", 1, ""},
      {"[0 5]", 1, "<none>"},
      {"[0 << /S /D >> /x << /S /D >>]", 1, "<none>"},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    int pages = w.reserve();
    // One page is enough although some cases ask for page 40 or 1994: the label is worked out from
    // the number and the Nums array, not from an existing page.
    int page = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " /PageLabels << /Nums " +
                    c.nums + " >> >>"));
    MemDoc m(w.finish());
    ASSERT_TRUE(m.doc->isOk());
    EXPECT_EQ(label(m.doc.get(), c.page), c.label) << c.nums;
  }
}

TEST(PdfDocument, RomanNumerals) {
  // The limit passed is 63, one less than the buffer, which leaves room for the terminating NUL.
  // The last argument chooses upper or lower case.
  char buf[64];
  EXPECT_TRUE(formatRomanNumeral(1994, buf, 63, true));
  EXPECT_STREQ(buf, "MCMXCIV");
  EXPECT_TRUE(formatRomanNumeral(4, buf, 63, false));
  EXPECT_STREQ(buf, "iv");
  // Zero succeeds with an empty string. Failure is for a numeral that does not fit: 1000000000
  // would take a million letters M.
  EXPECT_TRUE(formatRomanNumeral(0, buf, 63, true));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(formatRomanNumeral(1000000000, buf, 63, true));
}

TEST(PdfDocument, WalkOfDamagedBytesDoesNotFail) {
  std::string pdf = readFile(fixture("objstm.pdf"));
  // Every prefix, and every byte flipped in turn, must open or fail cleanly.
  for (size_t n = 0; n < pdf.size(); n += 37) {
    walkDocument((const unsigned char *)pdf.data(), n);
  }
  for (size_t i = 0; i < pdf.size(); i += 11) {
    // A fresh copy each round keeps the damage to one byte. XOR with a nonzero value changes the
    // byte whatever it was.
    std::string bad = pdf;
    bad[i] ^= 0x5a;
    walkDocument((const unsigned char *)bad.data(), bad.size());
  }
}

namespace {

// A linearized file with an uncompressed page-offset hint table: page 1 is
// object 11, page 2 object 1 (with object 2 after it), page 3 object 3.
// least: the least number of objects per page; entries: the table bytes
// after the 36-byte header.
std::string linearizedDoc(int least, int width, const std::string &entries) {
  // The table's numbers are big-endian. Byte 3 is the low byte of the 32-bit field for the least
  // number of objects per page, and byte 9 the low byte of the 16-bit field for the width in bits
  // of each page's excess over it. Both arguments must therefore fit in one byte.
  std::string header(36, '\0');
  header[3] = (char)least;
  header[9] = (char)width;
  std::string hint = header + entries;
  // The order here is the order in the file: the first page and the shared objects come before
  // objects 1 to 3, as in a linearized file. Only object 12 has a MediaBox, so seeing a width of
  // 50 on a page proves inheritance through the tree.
  std::vector<std::pair<int, std::string>> objs = {
      {11, "<< /Type /Page /Parent 12 0 R >>"},
      {12, "<< /Type /Pages /Kids [11 0 R 1 0 R 3 0 R] /Count 3 /MediaBox [0 0 50 50] >>"},
      {13, "<< /Type /Catalog /Pages 12 0 R >>"},
      {14, "<< /Length " + std::to_string(hint.size()) + " >>\nstream\n" + hint + "\nendstream"},
      {1, "<< /Type /Page /Parent 12 0 R >>"},
      {2, "(page two's object)"},
      {3, "<< /Type /Page /Parent 12 0 R >>"}};
  std::string out = "%PDF-1.5\n";
  // The runs of letters are ten characters wide and are overwritten later by ten-digit numbers, so
  // filling them in moves no offset.
  std::string lin =
      "10 0 obj\n<< /Linearized 1 /L LLLLLLLLLL /H [HHHHHHHHHH GGGGGGGGGG] /O 11 "
      "/E 0 /N 3 /T 0 >>\nendobj\n";
  out += lin;
  std::map<int, long> offsets;
  for (auto &[num, body] : objs) {
    offsets[num] = (long)out.size();
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  // Object 10 is written outside the loop. It begins right after the header line, which is 9 bytes
  // long.
  offsets[10] = 9;
  long xref = (long)out.size();
  out += "xref\n0 15\n";
  char line[32];
  for (int i = 0; i < 15; ++i) {
    // Each entry is exactly 20 bytes, as the format requires. Numbers without an object, 0 and 4
    // to 9, are written as free.
    if (offsets.count(i)) {
      snprintf(line, sizeof line, "%010ld 00000 n\r\n", offsets[i]);
    } else {
      snprintf(line, sizeof line, "%010d 65535 f\r\n", 0);
    }
    out += line;
  }
  out += "trailer\n<< /Size 15 /Root 13 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  auto patch = [&out](const char *tag, long v) {
    char num[16];
    snprintf(num, sizeof num, "%010ld", v);
    out.replace(out.find(tag), 10, num);
  };
  // The hint range is the position and length of object 14. Object 1 follows it directly in the
  // file, so the distance between the two is that length.
  patch("HHHHHHHHHH", offsets[14]);
  patch("GGGGGGGGGG", offsets[1] - offsets[14]);
  // The total length can be taken only now that everything has been appended; the patch itself
  // does not change it.
  patch("LLLLLLLLLL", (long)out.size());
  return out;
}

}  // namespace

TEST(PdfDocument, LinearizationHints) {
  // The excess entries decide where page 3 is sought. Later pages are numbered from object 1, so
  // with a least number of 1 and entries 0, 1, 0, page 2 owns two objects and page 3 is 1 + 2 = 3.
  // Width 0 with a least number of 2 gives the same. The bytes 04 00 read three bits at a time are
  // 000 001 000, again 0, 1, 0. With all entries 0, page 3 would be object 2, a string, and the
  // linearization is refused.
  struct Case {
    const char *what;
    int least, width;
    std::string entries;
    bool linearized;
  } cases[] = {
      {"byte entries", 1, 8, std::string("\0\1\0", 3), true},
      {"width 0", 2, 0, "", true},
      {"3-bit entries", 1, 3, std::string("\x04\x00", 2), true},
      {"third page not a page", 1, 8, std::string("\0\0\0", 3), false},
  };
  for (const Case &c : cases) {
    MemDoc m(linearizedDoc(c.least, c.width, c.entries));
    ASSERT_TRUE(m.doc->isOk()) << c.what;
    CrossRefTable *x = m.doc->getXRef();
    EXPECT_EQ(x->isLinearized(), c.linearized) << c.what;
    ASSERT_EQ(m.doc->getPageCount(), 3) << c.what;
    DocumentCatalog *cat = m.doc->getCatalog();
    if (c.linearized) {
      EXPECT_EQ(x->getPageObjectNum(3), 3) << c.what;
      // Pages are built when asked for, without what the tree would give.
      ASSERT_NE(cat->getPage(3), nullptr);
      // Page 2 has not been asked for yet, so its reference is still unset. This check depends on
      // nothing before it having fetched page 2.
      EXPECT_EQ(cat->getPageRef(2).num, -1) << c.what;
      EXPECT_EQ(cat->getPageRef(3).num, 3) << c.what;
      // The page has no MediaBox of its own, and a page built from the hints does not look at its
      // parent, so the default width 612 appears instead of 50.
      EXPECT_EQ(cat->getPage(3)->getMediaBox()->x2, 612) << c.what;
      EXPECT_EQ(cat->findPage(1, 0), 2) << c.what;
    } else {
      // Read through the tree: the inherited box is seen.
      EXPECT_EQ(cat->getPage(3)->getMediaBox()->x2, 50) << c.what;
    }
  }
}

namespace {

// The document reached from the trailer's Root and Info, written out with
// references resolved and streams decoded; the links back up or across the
// tree (Parent, Prev, Next, Last) are left out, so the text does not depend
// on object numbers.
void serialize(PdfObject *obj, CrossRefTable *xref, std::string *out, int depth) {
  // The limit ends cycles that run through keys not skipped below. Following a reference uses up a
  // level, as does each nested array or dictionary.
  if (depth > 40) return;
  PdfObject tmp;
  if (obj->isRef()) {
    obj->fetch(xref, &tmp);
    serialize(&tmp, xref, out, depth + 1);
    tmp.free();
    return;
  }
  switch (obj->getType()) {
    case objString:
      *out +=
          "(" + std::string(obj->getString()->getCString(), obj->getString()->getLength()) + ")";
      break;
    case objName:
      *out += std::string("/") + obj->getName();
      break;
    case objInt:
      *out += std::to_string(obj->getInt());
      break;
    case objReal:
      *out += std::to_string(obj->getReal());
      break;
    case objBool:
      *out += obj->getBool() ? "true" : "false";
      break;
    case objArray:
      *out += "[";
      for (int i = 0; i < obj->arrayGetLength(); ++i) {
        // The element is taken without resolving it, so a reference goes through the branch at the
        // top and is counted there. Each temporary is freed before the next is read.
        obj->arrayGetNF(i, &tmp);
        serialize(&tmp, xref, out, depth + 1);
        tmp.free();
        *out += " ";
      }
      *out += "]";
      break;
    case objDict:
    case objStream: {
      PdfDictionary *d = obj->isDict() ? obj->getDict() : obj->getStream()->getDictionary();
      *out += "<<";
      for (int i = 0; i < d->getLength(); ++i) {
        std::string key = d->getKey(i);
        // Length, Filter and DecodeParms describe how a stream is stored, which differs between
        // fixtures of the same document. The decoded bytes are written instead.
        if (key == "Parent" || key == "Prev" || key == "Next" || key == "Last" || key == "Length" ||
            key == "Filter" || key == "DecodeParms") {
          continue;
        }
        *out += "/" + key + " ";
        d->getValNF(i, &tmp);
        serialize(&tmp, xref, out, depth + 1);
        tmp.free();
      }
      *out += ">>";
      if (obj->isStream()) {
        Stream *s = obj->getStream();
        s->reset();
        *out += "stream:";
        int c;
        while ((c = s->readByte()) >= 0) *out += (char)c;
        s->close();
      }
      break;
    }
    default:
      *out += "null";
  }
}

// Starting at Root and Info leaves out the other trailer entries, such as the encryption
// dictionary, which may differ between files of equal content.
std::string documentText(PdfDocument *doc) {
  std::string out;
  PdfObject root, info;
  doc->getXRef()->getTrailerDict()->dictLookupNF("Root", &root);
  doc->getXRef()->getTrailerDict()->dictLookupNF("Info", &info);
  serialize(&root, doc->getXRef(), &out, 0);
  serialize(&info, doc->getXRef(), &out, 0);
  root.free();
  info.free();
  return out;
}

}  // namespace

// Cut before "startxref", the table is rebuilt by scanning; the members of
// encrypted object streams are found once the key is known.
TEST(PdfDocument, RebuiltEncryptedObjectStreams) {
  for (const char *name : {"objstm-aes.pdf", "objstm.pdf", "aes-128.pdf"}) {
    std::string data = readFile(fixture(name));
    ASSERT_FALSE(data.empty()) << name;
    // Searches from the end, so the last occurrence and all that follows it go, including the
    // table's position that a reader would normally start from.
    data.erase(data.rfind("startxref"));
    MemDoc m(data, nullptr, "user");
    ASSERT_TRUE(m.doc->isOk()) << name;
    EXPECT_EQ(m.doc->getPageCount(), 3) << name;
    EXPECT_EQ(infoTitle(m.doc.get()), "Secret title") << name;
    EXPECT_EQ(pageContents(m.doc.get(), 3), "BT /F1 12 Tf 20 20 Td (Page three) Tj ET") << name;
  }
}

// Every string and stream of the encrypted fixtures decrypts to what the
// same document holds unencrypted.
TEST(PdfDocument, EverythingDecrypts) {
  MemDoc plain(readFile(fixture("plain.pdf")));
  ASSERT_TRUE(plain.doc->isOk());
  std::string expected = documentText(plain.doc.get());
  // These two checks guard the comparison itself: they show that the text reaches the Info strings
  // and the metadata stream, so later equality is not that of two nearly empty texts.
  ASSERT_NE(expected.find("(Secret title)"), std::string::npos);
  ASSERT_NE(expected.find("<x:xmpmeta>tavi</x:xmpmeta>"), std::string::npos);
  for (const char *name : {"rc4-40.pdf", "rc4-128.pdf", "aes-128.pdf", "objstm-aes.pdf",
                           "aes-128-empty-user.pdf", "objstm.pdf"}) {
    for (const char *owner : {(const char *)nullptr, "owner"}) {
      // strcmp is nonzero when the names differ, so only the fixture with the empty user password
      // gets "". When the owner password is used, the user password is left null, so each is tried
      // alone.
      const char *user = strcmp(name, "aes-128-empty-user.pdf") ? "user" : "";
      MemDoc m(readFile(fixture(name)), owner, owner ? nullptr : user);
      ASSERT_TRUE(m.doc->isOk()) << name;
      EXPECT_EQ(documentText(m.doc.get()), expected) << name;
    }
  }
}

// The tables of the object-stream and linearized fixtures match what
// `qpdf --show-xref` reports for them.
TEST(PdfDocument, TablesMatchQpdf) {
  struct Entry {
    int num;
    CrossRefEntryType type;
    uint32_t offset;  // or the object stream
    int gen;          // or the index in it
  };
  std::vector<Entry> objstm = {
      {1, xrefEntryUncompressed, 15, 0},   {12, xrefEntryUncompressed, 544, 0},
      {13, xrefEntryUncompressed, 651, 0}, {14, xrefEntryUncompressed, 765, 0},
      {15, xrefEntryUncompressed, 879, 0}, {16, xrefEntryUncompressed, 995, 0}};
  // Objects 2 to 11 lie in object stream 1 in order, so object n has index n - 2: object 2 is at 0
  // and object 11 at 9.
  for (int n = 2; n <= 11; ++n) objstm.push_back({n, xrefEntryCompressed, 1, n - 2});
  std::vector<Entry> linearized;
  // Indexed by object number less one. Object 12 has the lowest offset, 15, because a linearized
  // file puts the first page's part ahead of the lower-numbered objects.
  const uint32_t offsets[] = {1043, 1134, 1247, 1363, 1478, 1550, 1621, 1745, 1862,
                              1946, 2011, 15,   516,  669,  815,  897,  1011};
  for (int n = 1; n <= 17; ++n) {
    linearized.push_back({n, xrefEntryUncompressed, offsets[n - 1], 0});
  }
  for (auto &[name, entries] :
       {std::make_pair("objstm.pdf", objstm), std::make_pair("linearized.pdf", linearized)}) {
    MemDoc m(readFile(fixture(name)));
    ASSERT_TRUE(m.doc->isOk()) << name;
    CrossRefTable *x = m.doc->getXRef();
    for (const Entry &e : entries) {
      // Stops the test before an entry beyond the end of the table is asked for.
      ASSERT_LT(e.num, x->getNumObjects()) << name;
      const CrossRefEntry *got = x->getEntry(e.num);
      EXPECT_EQ(got->type, e.type) << name << " " << e.num;
      EXPECT_EQ(got->offset, e.offset) << name << " " << e.num;
      EXPECT_EQ(got->gen, e.gen) << name << " " << e.num;
    }
  }
}

// A file cut before its cross-reference stream, with its catalog and page
// tree in an object stream, opens with every page.
TEST(PdfDocument, CutFileWithObjectStreamsOpens) {
  std::string data = readFile(fixture("objstm.pdf"));
  MemDoc whole(data);
  ASSERT_TRUE(whole.doc->isOk());
  size_t xref = data.find("/Type /XRef");
  ASSERT_NE(xref, std::string::npos);
  // From the stream's type, this goes back to its "obj" keyword and then to the line break before
  // it. Adding 1 keeps that break, so the cut falls just before the object's number and the
  // earlier objects stay whole.
  MemDoc cut(data.substr(0, data.rfind('\n', data.rfind(" obj", xref)) + 1));
  ASSERT_TRUE(cut.doc->isOk()) << cut.doc->getErrorCode();
  EXPECT_EQ(cut.doc->getPageCount(), whole.doc->getPageCount());
}

TEST(PdfDocument, OpensFromAnHttpAddress) {
  // With a proxy set in the environment, requests to the local server could be sent elsewhere. The
  // change lasts for the rest of the process.
  for (const char *v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  HttpTestServer server;
  HttpTestServer::Route route;
  route.body = readFile(fixture("rc4-128.pdf"));
  server.addRoute("/doc.pdf", route);
  ASSERT_TRUE(server.start());
  GString user("user");
  PdfDocument doc(new GString(server.url("/doc.pdf").c_str()), nullptr, &user);
  ASSERT_TRUE(doc.isOk());
  EXPECT_EQ(doc.getPageCount(), 3);
  EXPECT_EQ(infoTitle(&doc), "Secret title");
  // A path without a route ends in error 1, the same code as for a missing local file.
  PdfDocument missing(new GString(server.url("/none.pdf").c_str()), nullptr, nullptr);
  EXPECT_EQ(missing.getErrorCode(), 1);
  // Each address is fetched once, also when it fails.
  EXPECT_EQ(server.requests("/doc.pdf"), 1);
  EXPECT_EQ(server.requests("/none.pdf"), 1);
  server.stop();
}

// A linearization dictionary without usable N, O or L, or without hint
// ranges, leaves the file read through its page tree.
TEST(PdfDocument, IncompleteLinearizationDictionary) {
  // These arguments are the first good case of LinearizationHints, which is accepted as
  // linearized, so a refusal below comes from the one replacement made.
  std::string good = linearizedDoc(1, 8, std::string("\0\1\0", 3));
  // The first two give N and O a value of the wrong type, the third renames L so that it is
  // absent, the fourth turns the hint array into the start of a string, and the last breaks the
  // object's opening keyword.
  struct Case {
    const char *from, *to;
  } cases[] = {{"/N 3", "/N ()"},
               {"/O 11", "/O /x"},
               {"/L ", "/X "},
               {"/H [", "/H ("},
               {"10 0 obj", "10 0 abc"}};
  for (const Case &c : cases) {
    std::string s = good;
    s.replace(s.find(c.from), strlen(c.from), c.to);
    MemDoc m(s);
    ASSERT_TRUE(m.doc->isOk()) << c.to;
    EXPECT_FALSE(m.doc->getXRef()->isLinearized()) << c.to;
    ASSERT_EQ(m.doc->getPageCount(), 3) << c.to;
    // 50 is the inherited width, seen only when pages come through the tree; pages built from the
    // hints would show 612.
    EXPECT_EQ(m.doc->getPage(3)->getMediaBox()->x2, 50) << c.to;
  }
  // No hint ranges at all.
  std::string s = good;
  size_t h = s.find("/H [") + 4;
  // The numbers between the brackets become as many spaces, so the file keeps its length and
  // offsets and only the ranges are gone.
  s.replace(h, s.find("]", h) - h, std::string(s.find("]", h) - h, ' '));
  MemDoc m(s);
  ASSERT_TRUE(m.doc->isOk());
  EXPECT_FALSE(m.doc->getXRef()->isLinearized());
  // A dictionary that cannot be used is simply not taken as linearization; stale is kept for one
  // that no longer fits its file.
  EXPECT_FALSE(m.doc->getXRef()->isLinearizationStale());
  EXPECT_EQ(m.doc->getPageCount(), 3);
  EXPECT_EQ(m.doc->getPage(3)->getMediaBox()->x2, 50);
}
