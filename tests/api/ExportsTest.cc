// The exported document functions, called as a host calls them, on documents
// built in code and on the qpdf-made fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/ApiGuard.h"
#include "viewer/OpenDocList.h"
#include "api/PDFFile.h"
#include "support/Fixtures.h"
#include "support/PdfWriter.h"
#include "tavi.h"
#include "util/GMem.h"

namespace {

// Writes bytes as a PDF hex string, two digits a byte, so a string holding zero bytes or a byte
// order mark can sit in the document as plain ASCII. The bytes 00 54 become <0054>.
std::string hexString(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "<";
  // The loop variable is unsigned so that a byte such as 0xFE shifts to 15 and picks 'F'. As a
  // signed char it would be negative and index before the table.
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s + ">";
}

// A 1.7 document of four A4 pages (the second turned by 90 degrees, the
// fourth with a smaller crop box), page labels i, ii, A-1, A-2, an Info
// dictionary, a metadata stream and an outline of three items, the second
// with two children.
std::string sampleDocument(const std::string &infoEntries) {
  PdfWriter w("1.7");
  // The page tree's number is taken first because each page names it as /Parent, while its /Kids
  // list can be written only after the pages have their numbers.
  int pages = w.reserve();
  std::vector<int> pageNums;
  const char *extra[] = {"", "/Rotate 90", "", "/CropBox [10 20 110 220]"};
  std::string kids;
  for (int i = 0; i < 4; ++i) {
    int content = w.addStream("", "0 0 m 10 10 l S");
    int page =
        w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 595 842] " +
              extra[i] + " /Contents " + PdfWriter::ref(content) + " >>");
    pageNums.push_back(page);
    kids += PdfWriter::ref(page) + " ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 4 >>");
  int outlines = w.reserve();
  // The items point at each other both ways through /Prev, /Next and /Parent, so their numbers
  // must exist before the first of them is written.
  int o1 = w.reserve(), o2 = w.reserve(), o3 = w.reserve(), c1 = w.reserve(), c2 = w.reserve();
  // Takes an index from 0 into pageNums, not a page number from 1. Items c2 and o3 are written
  // without it and so have no destination.
  auto dest = [&](int page) { return " /Dest [" + PdfWriter::ref(pageNums[page]) + " /Fit]"; };
  w.set(outlines, "<< /Type /Outlines /First " + PdfWriter::ref(o1) + " /Last " +
                      PdfWriter::ref(o3) + " /Count 3 >>");
  w.set(o1, "<< /Title (One) /Parent " + PdfWriter::ref(outlines) + " /Next " + PdfWriter::ref(o2) +
                dest(0) + " >>");
  // The length 8 is given because the literal holds zero bytes, at the first of which a plain C
  // string would end. The eight bytes are FE FF and three two-byte units for "Two". The positive
  // /Count marks the item as open.
  w.set(o2, "<< /Title " + hexString(std::string("\xFE\xFF\x00T\x00w\x00o", 8)) + " /Parent " +
                PdfWriter::ref(outlines) + " /Prev " + PdfWriter::ref(o1) + " /Next " +
                PdfWriter::ref(o3) + " /First " + PdfWriter::ref(c1) + " /Last " +
                PdfWriter::ref(c2) + " /Count 2" + dest(1) + " >>");
  w.set(c1, "<< /Title (Two.a) /Parent " + PdfWriter::ref(o2) + " /Next " + PdfWriter::ref(c2) +
                dest(2) + " >>");
  w.set(c2,
        "<< /Title (Two.b) /Parent " + PdfWriter::ref(o2) + " /Prev " + PdfWriter::ref(c1) + " >>");
  w.set(o3, "<< /Title (Three) /Parent " + PdfWriter::ref(outlines) + " /Prev " +
                PdfWriter::ref(o2) + " >>");
  int meta = w.addStream("/Type /Metadata /Subtype /XML", "<x:xmpmeta>sample</x:xmpmeta>");
  // The /Nums keys are page indexes from 0: key 0 starts lower-case Roman numbers, and key 2
  // starts decimals with the prefix "A-". Numbering begins again at 1 in the second range, so the
  // third page is A-1 and not A-3.
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " /Outlines " +
                  PdfWriter::ref(outlines) + " /Metadata " + PdfWriter::ref(meta) +
                  " /PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >> >>"));
  // With no entries the trailer gets no /Info at all, rather than an empty dictionary.
  // InfoBlockEdgeCases relies on this.
  if (!infoEntries.empty())
    w.setTrailerExtra("/Info " + PdfWriter::ref(w.add("<< " + infoEntries + " >>")));
  return w.finish();
}

// The entries cover different forms: a UTF-16BE title, a date with a zone, a date of a year alone
// and a number where a string belongs. The doubled backslash leaves \000 for the PDF reader, which
// is an octal escape for a zero byte inside the string.
const char kInfoEntries[] =
    "/Title <FEFF00480065006C006C006F> /Subject (About) /Producer (Test\\000after zero) "
    "/CreationDate (D:20070405123456+02'00') /ModDate (D:2007) /Keywords 12";

// Opens bytes the test keeps alive, closing at the end.
class OpenDoc {
 public:
  explicit OpenDoc(std::string bytes, const char *user = nullptr, const char *owner = nullptr)
      : data_(std::move(bytes)) {
    // Opens the member and not the argument, which has been moved from. The error code is read
    // straight after, before another call can change it.
    handle_ = TVD_OpenBuf(data_.data(), static_cast<int>(data_.size()), user, owner);
    error_ = TVD_GetLastError();
  }
  // The body runs before data_ is destroyed, so the document is closed while its bytes still
  // exist. After a failed open the handle is 0 and there is nothing to close.
  ~OpenDoc() {
    if (handle_) TVD_Close(handle_);
  }
  TVD_HANDLE handle() const { return handle_; }
  unsigned error() const { return error_; }

 private:
  std::string data_;
  TVD_HANDLE handle_;
  unsigned error_;
};

// Reads slot i of the block up to its first zero byte, so the text in the slot must be terminated.
// Whatever follows that zero is not seen here; DocumentQueries checks the rest of the slot itself.
std::string slot(const std::vector<char> &block, int i) {
  return std::string(block.data() + i * TVD_INFO_SLOT_SIZE);
}

TEST(Exports, DocumentQueries) {
  OpenDoc doc(sampleDocument(kInfoEntries));
  TVD_HANDLE h = doc.handle();
  ASSERT_NE(h, 0);
  EXPECT_EQ(TVD_GetPageCount(h), 4);
  EXPECT_FLOAT_EQ(TVD_GetVersion(h), 1.7f);
  EXPECT_EQ(TVD_GetEncFlags(h), 0);
  // A document without encryption reports the same 0x73C as the encrypted fixtures that are not
  // restricted.
  EXPECT_EQ(TVD_GetPermFlags(h), 0x73C);

  TVD_SIZE size;
  ASSERT_EQ(TVD_GetPageSize(h, 1, &size), 1);
  EXPECT_EQ(size.cx, 595);
  EXPECT_EQ(size.cy, 842);
  // 144 dots an inch is twice the 72 points an inch, so 595 x 842 doubles to 1190 x 1684.
  ASSERT_EQ(TVD_GetPageSizeEx(h, 1, 144.0f, &size), 1);
  EXPECT_EQ(size.cx, 1190);
  EXPECT_EQ(size.cy, 1684);
  ASSERT_EQ(TVD_GetPageSizeEx(h, 2, 144.0f, &size), 1);  // turned by 90
  EXPECT_EQ(size.cx, 1684);
  EXPECT_EQ(size.cy, 1190);
  // The crop box is 110 - 10 = 100 points wide and 220 - 20 = 200 high. At 100 dots an inch that
  // is 138.9 x 277.8, and the fractions are dropped.
  ASSERT_EQ(TVD_GetPageSizeEx(h, 4, 100.0f, &size), 1);  // the crop box, truncated
  EXPECT_EQ(size.cx, 138);
  EXPECT_EQ(size.cy, 277);
  // Page numbers run from 1 to 4 here, so 0 and 5 are the nearest wrong ones on both sides. The
  // code is cleared first so that an old one can't pass for the new.
  SetLastError(0);
  EXPECT_EQ(TVD_GetPageSize(h, 0, &size), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_PAGE));
  EXPECT_EQ(TVD_GetPageSize(h, 5, &size), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_PAGE));

  const char *labels[] = {"i", "ii", "A-1", "A-2"};
  for (int p = 1; p <= 4; ++p) {
    char buf[64];
    // The result is the label's length without its final zero: 2 for "ii".
    EXPECT_EQ(TVD_GetPageLabel(h, p, buf, sizeof(buf)), static_cast<int>(strlen(labels[p - 1])));
    EXPECT_STREQ(buf, labels[p - 1]);
  }
  char buf[64];
  EXPECT_EQ(TVD_GetPageLabel(h, 5, buf, sizeof(buf)), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_PAGE));

  // The block starts full of 'x' so that a byte the call leaves untouched shows up in the checks
  // below.
  std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE, 'x');
  ASSERT_EQ(TVD_GetInfo(h, info.data()), 1);
  EXPECT_EQ(slot(info, TVD_INFO_TITLE), "Hello");  // the low bytes of UTF-16BE
  EXPECT_EQ(slot(info, TVD_INFO_SUBJECT), "About");
  EXPECT_EQ(slot(info, TVD_INFO_KEYWORDS), "");  // not a string
  EXPECT_EQ(slot(info, TVD_INFO_PRODUCER), "Test");
  EXPECT_EQ(slot(info, TVD_INFO_AUTHOR), "");
  // The time is given as written in the file: the zone +02'00' is dropped and the hours are not
  // shifted.
  EXPECT_EQ(slot(info, TVD_INFO_CREATION_DATE), "2007.04.05 12:34:56");
  // A short date still gets its separators at the fixed places.
  EXPECT_EQ(std::string(info.data() + TVD_INFO_MOD_DATE * TVD_INFO_SLOT_SIZE, 20),
            std::string("2007.\0\0.\0\0 \0\0:\0\0:\0\0\0", 20));
  // Every byte of a slot past its text is zero.
  for (int i = 0; i < TVD_INFO_SLOTS; ++i) {
    const char *s = info.data() + i * TVD_INFO_SLOT_SIZE;
    // The short date has zeros between its separators, so strlen would stop after "2007." at 5 and
    // the loop would then trip over the next separator. Its full layout is 19 characters long.
    size_t used = i == TVD_INFO_MOD_DATE ? 19 : strlen(s);
    // For the producer this starts at 4, after "Test", so it also proves that the text behind the
    // embedded zero was not copied.
    for (size_t k = used; k < TVD_INFO_SLOT_SIZE; ++k) ASSERT_EQ(s[k], 0) << i << " " << k;
  }

  const std::string xmp = "<x:xmpmeta>sample</x:xmpmeta>";
  // With a null buffer or a size of 0 the call returns the size needed, 29 characters and a final
  // zero, which makes 30. Once it copies, it returns the length without the zero.
  EXPECT_EQ(TVD_GetMetaData(h, nullptr, 0), static_cast<int>(xmp.size()) + 1);
  EXPECT_EQ(TVD_GetMetaData(h, buf, 0), static_cast<int>(xmp.size()) + 1);
  EXPECT_EQ(TVD_GetMetaData(h, buf, sizeof(buf)), static_cast<int>(xmp.size()));
  EXPECT_EQ(std::string(buf), xmp);
  // A buffer that is too small gets a cut text, still terminated: size 6 holds 5 characters and
  // the zero.
  EXPECT_EQ(TVD_GetMetaData(h, buf, 6), 5);
  EXPECT_STREQ(buf, "<x:xm");
}

// What one call of recordOutline was given. The title is kept as a copy, so the checks after the
// walk don't depend on the callback's pointer.
struct OutlineVisit {
  std::string title;
  int level;
  bool hasAction;
  int open;
};

struct OutlineLog {
  std::vector<OutlineVisit> visits;
  // Left empty it matches none of the sample's titles, so the walk goes through to the end.
  std::string stopAt;  // answer 0 for this title
};

// The outline callback. The data pointer must be the OutlineLog that was handed to TVD_GetOutline.
// The visit is recorded before the answer is worked out, so the item that stops the walk is in the
// log too.
int __stdcall recordOutline(const uint16_t *title, int level, AnnotLinkAction *action, int open,
                            void *data) {
  OutlineLog *log = static_cast<OutlineLog *>(data);
  std::string t;
  // Keeps the low byte of each 16-bit unit up to the zero unit, which is enough for the ASCII
  // titles of the sample.
  for (const uint16_t *p = title; *p; ++p) t += static_cast<char>(*p);
  log->visits.push_back({t, level, action != nullptr, open});
  return t == log->stopAt ? 0 : 1;
}

TEST(Exports, OutlineWalk) {
  OpenDoc doc(sampleDocument(""));
  TVD_HANDLE h = doc.handle();
  ASSERT_NE(h, 0);
  OutlineLog all;
  EXPECT_EQ(TVD_GetOutline(h, recordOutline, &all), 5);
  ASSERT_EQ(all.visits.size(), 5u);
  // An item comes before its children, and the children before the item's next sibling.
  const char *titles[] = {"One", "Two", "Two.a", "Two.b", "Three"};
  const int levels[] = {0, 0, 1, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(all.visits[i].title, titles[i]);
    EXPECT_EQ(all.visits[i].level, levels[i]);
  }
  EXPECT_TRUE(all.visits[0].hasAction);
  // Visit 3 is "Two.b", which was written without a /Dest.
  EXPECT_FALSE(all.visits[3].hasAction);
  EXPECT_EQ(all.visits[1].open, 1);
  // A zero answer ends the list that holds the item; the enclosing list goes
  // on without counting the children.
  OutlineLog stop;
  // The visits are One, Two, Two.a and Three; Two.b is skipped. The result is still 3 and not 4,
  // as the children of Two are left out of the count.
  stop.stopAt = "Two.a";
  EXPECT_EQ(TVD_GetOutline(h, recordOutline, &stop), 3);
  EXPECT_EQ(stop.visits.back().title, "Three");
  // Without a callback nothing can stop the walk, so it counts the full five items.
  EXPECT_EQ(TVD_GetOutline(h, nullptr, nullptr), 5);

  // A document without an outline.
  OpenDoc plain(PdfWriter::simpleDocument({"0 0 m"}));
  EXPECT_EQ(TVD_GetOutline(plain.handle(), recordOutline, &all), 0);
}

TEST(Exports, InfoBlockEdgeCases) {
  // Longer than a slot, so the copy is cut to 1023 characters with the last place kept for the
  // zero.
  std::string longAuthor(3000, 'a');
  // An odd number of bytes: the byte order mark, one whole unit for 'A' and half a unit. Reading
  // the last unit as a pair would go past the string's end.
  std::string oddUtf16 = hexString(std::string("\xFE\xFF\x00\x41\x00", 5));
  OpenDoc doc(sampleDocument("/Author (" + longAuthor + ") /Title " + oddUtf16));
  std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE, 'x');
  ASSERT_EQ(TVD_GetInfo(doc.handle(), info.data()), 1);
  EXPECT_EQ(slot(info, TVD_INFO_AUTHOR), std::string(1023, 'a'));
  EXPECT_EQ(slot(info, TVD_INFO_TITLE), "A");  // the copy stops at the string's end

  // Without an Info dictionary the block is still cleared.
  OpenDoc plain(sampleDocument(""));
  std::vector<char> empty(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE, 'x');
  // The result 0 says that there is no Info dictionary, yet the block must be usable as a set of
  // empty strings.
  EXPECT_EQ(TVD_GetInfo(plain.handle(), empty.data()), 0);
  for (char c : empty) ASSERT_EQ(c, 0);
}

TEST(Exports, UnknownHandles) {
  const TVD_HANDLE bad = 12345;
  char buf[16];
  TVD_SIZE size;
  std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE);
  // Every failure sets its code: a code left from an earlier call would be
  // read as this one's.
  auto expectCode = [](int result, int expected, const char *name) {
    // The call under test is an argument, so it has run before this body reads its error code.
    // Clearing the code at the end keeps it from passing for the next call's.
    EXPECT_EQ(result, expected) << name;
    EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_HANDLE)) << name;
    SetLastError(0);
  };
  // Stands for a code left by earlier work. If the first call set none, 99 would still be there.
  SetLastError(99);
  expectCode(TVD_Close(bad), 0, "Close");
  // The output path is bad as well, and the handle's code is still the one expected, so the handle
  // has to be checked before the output is opened.
  expectCode(TVD_SaveAs(bad, "/nonexistent/x.pdf"), 0, "SaveAs");
  expectCode(TVD_GetPageCount(bad), -1, "GetPageCount");
  expectCode(TVD_WritePostScript(bad, "/nonexistent/x.ps", 1, 1, 2, 0), 0, "WritePostScript");
  expectCode(TVD_GetPageSize(bad, 1, &size), 0, "GetPageSize");
  expectCode(TVD_GetPageSizeEx(bad, 1, 72.0f, &size), 0, "GetPageSizeEx");
  expectCode(TVD_GetPageLabel(bad, 1, buf, sizeof(buf)), 0, "GetPageLabel");
  // The failure is -1 here because 0 is a real answer: it is what an unencrypted document gives.
  expectCode(TVD_GetEncFlags(bad), -1, "GetEncFlags");
  expectCode(TVD_GetPermFlags(bad), -1, "GetPermFlags");
  expectCode(TVD_GetInfo(bad, info.data()), 0, "GetInfo");
  expectCode(TVD_GetMetaData(bad, buf, sizeof(buf)), -1, "GetMetaData");
  expectCode(TVD_GetOutline(bad, nullptr, nullptr), -1, "GetOutline");
  // The version is a float, so it is checked by hand instead of through the int helper.
  EXPECT_EQ(TVD_GetVersion(bad), -1.0f);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_BAD_HANDLE));
  EXPECT_EQ(TVD_GetVersion(0), -1.0f);
  EXPECT_EQ(TVV_Create(nullptr, buf, &size), 0);
}

TEST(Exports, OpenFailuresAndClose) {
  EXPECT_EQ(TVD_Open("/nonexistent/file.pdf", nullptr, nullptr), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OPEN_FAILED));
  EXPECT_EQ(TVD_Open(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OPEN_FAILED));
  std::string junk = "this is not a PDF file at all";
  EXPECT_EQ(TVD_OpenBuf(junk.data(), static_cast<int>(junk.size()), nullptr, nullptr), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OPEN_FAILED));
  // A null pointer with a length, a length of 0 and a negative length are refused in turn.
  EXPECT_EQ(TVD_OpenBuf(nullptr, 10, nullptr, nullptr), 0);
  EXPECT_EQ(TVD_OpenBuf(junk.data(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OPEN_FAILED));
  EXPECT_EQ(TVD_OpenBuf(junk.data(), -1, nullptr, nullptr), 0);
  // A wrong password has a code of its own, so a host can tell it from a broken file and ask
  // again.
  EXPECT_EQ(TVD_Open(fixture("rc4-128.pdf").c_str(), "wrong", "wrong"), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_NOT_AUTHORIZED));

  TVD_HANDLE a = TVD_Open(fixture("rc4-128.pdf").c_str(), "user", nullptr);
  TVD_HANDLE b = TVD_Open(fixture("objstm.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(TVD_GetPageCount(a), 3);
  EXPECT_EQ(TVD_Close(a), 1);
  // Closing the same handle again must fail cleanly, and later queries must treat it as unknown.
  EXPECT_EQ(TVD_Close(a), 0);
  EXPECT_EQ(TVD_GetPageCount(a), -1);
  EXPECT_EQ(TVD_GetPageCount(b), 3);  // the other document stays open
  EXPECT_EQ(TVD_Close(b), 1);
}

// Names that are not regular files are refused at once, and a name is tried
// only in the case it is given in.
TEST(Exports, OpenRefusesNonRegularFilesAndOtherCases) {
  // This must be a writable array, as mkdtemp puts the real name in place of the X's.
  char dirTemplate[] = "/tmp/tavi-open-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  const std::string fifo = dir + "/pipe.pdf";
  // Opening a pipe for reading waits for a writer, and there is none here. If the library opened
  // the name before checking its kind, the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string lower = dir + "/other.pdf";
  {
    // The inner block closes the stream, so the whole file is on disk before it is opened below.
    std::ofstream out(lower, std::ios::binary);
    out << readFile(fixture("objstm.pdf"));
  }
  const std::string upper = dir + "/OTHER.pdf";
  for (const std::string &name :
       {std::string("/dev/zero"), std::string("/dev/urandom"), dir, fifo, upper}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TVD_Open(name.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OPEN_FAILED));
  }
  // The same bytes open under their exact name, so the refusal of the upper-case name is not due
  // to the content.
  TVD_HANDLE h = TVD_Open(lower.c_str(), nullptr, nullptr);
  EXPECT_NE(h, 0);
  EXPECT_EQ(TVD_Close(h), 1);
  // The entries go first because rmdir removes only an empty directory.
  unlink(fifo.c_str());
  unlink(lower.c_str());
  rmdir(dir.c_str());
}

// A document shown in two windows: closing it detaches both and frees every
// entry of the handle once, whether or not the windows freed theirs.
TEST(Exports, CloseWithWindows) {
  // Opened before h, so its entry has to survive and become the end of the list once the entries
  // of h are gone.
  OpenDoc other(PdfWriter::simpleDocument({"0 0 m"}));
  std::string pdf = PdfWriter::simpleDocument({"0 0 m"});
  TVD_HANDLE h = TVD_OpenBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr);
  ASSERT_NE(h, 0);
  OpenDocEntry *first = findOpenDoc(h);
  ASSERT_NE(first, nullptr);
  // No real windows are needed. The two made-up values only have to differ, so that the look-ups
  // by window below can tell the entries apart.
  first->window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5000));
  OpenDocEntry *extra = addExtraView(first);
  extra->window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x6000));
  EXPECT_EQ(TVD_Close(h), 1);
  EXPECT_EQ(findOpenDoc(h), nullptr);
  EXPECT_EQ(findOpenDocByWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5000))), nullptr);
  EXPECT_EQ(findOpenDocByWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x6000))), nullptr);
  EXPECT_EQ(TVD_GetPageCount(other.handle()), 1);
  // Both entries of h came after this one. A tail left pointing at either of them would be a freed
  // entry.
  EXPECT_EQ(openDocList.tail, findOpenDoc(other.handle()));
}

TEST(Exports, EncryptionAndPermissions) {
  // In these rows 0x1 goes with an accepted owner password. 0x2 appears when "a user password was
  // given" and "the owner password was accepted" are both true or both false. 0x10 goes with the
  // RC4 files and 0x20 with the AES ones, 0x100 with 40-bit keys and 0x200 with 128-bit keys.
  struct Case {
    const char *file, *user, *owner;
    int encFlags, permFlags;
  } cases[] = {
      {"rc4-40.pdf", "user", nullptr, 0x10 | 0x100, 0x73C},
      {"rc4-128.pdf", "user", nullptr, 0x10 | 0x200, 0x73C},
      {"aes-128.pdf", "user", nullptr, 0x20 | 0x200, 0x73C},
      // The owner password alone: given, and accepted.
      {"aes-128.pdf", nullptr, "owner", 0x1 | 0x20 | 0x200, 0x73C},
      // Both given, the owner one accepted.
      {"rc4-128.pdf", "user", "owner", 0x1 | 0x2 | 0x10 | 0x200, 0x73C},
      // No password given and the owner one not accepted.
      {"aes-128-empty-user.pdf", nullptr, nullptr, 0x2 | 0x20 | 0x200, 0x73C},
      {"rc4-128-restricted.pdf", "user", nullptr, 0x10 | 0x200, 0x200 | 0x800},
      {"rc4-128-restricted.pdf", nullptr, "owner", 0x1 | 0x10 | 0x200, 0x73C},
      {"objstm-aes.pdf", "user", nullptr, 0x20 | 0x200, 0x73C},
  };
  for (const Case &c : cases) {
    TVD_HANDLE h = TVD_Open(fixture(c.file).c_str(), c.user, c.owner);
    ASSERT_NE(h, 0) << c.file;
    EXPECT_EQ(TVD_GetEncFlags(h), c.encFlags) << c.file << " " << (c.owner ? c.owner : "");
    // The restricted file appears twice in the table: the user password gives the reduced set, and
    // the owner password brings back 0x73C.
    EXPECT_EQ(TVD_GetPermFlags(h), c.permFlags) << c.file << " " << (c.owner ? c.owner : "");
    EXPECT_EQ(TVD_GetPageCount(h), 3) << c.file;
    std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE);
    EXPECT_EQ(TVD_GetInfo(h, info.data()), 1);
    // The title is stored encrypted, so reading it shows that the key worked out from the password
    // is right, which the page count alone might not.
    EXPECT_EQ(slot(info, TVD_INFO_TITLE), "Secret title") << c.file;
    TVD_Close(h);
  }
}

TEST(Exports, SaveAsCopiesFromTheHeader) {
  PdfWriter w;
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [0 0 10 10] >>");
  w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " >>"));
  // Puts 23 bytes before the header. The saved copy is expected to start at "%PDF-", without them.
  w.setPrefix("junk before the header\n");
  std::string bytes = w.finish();
  std::string dir = platformTempDir();
  std::string in = dir + "/saveas-in.pdf", out = dir + "/saveas-out.pdf";
  {
    std::ofstream f(in, std::ios::binary);
    f << bytes;
  }
  TVD_HANDLE h = TVD_Open(in.c_str(), nullptr, nullptr);
  ASSERT_NE(h, 0);
  EXPECT_EQ(TVD_SaveAs(h, out.c_str()), 1);
  EXPECT_EQ(readFile(out), bytes.substr(bytes.find("%PDF-")));
  // The document's own file is never written over.
  EXPECT_EQ(TVD_SaveAs(h, in.c_str()), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_INVALID_PARAMETER));
  // The refusal must come before the output is opened, since opening it for writing would already
  // have emptied the document's file.
  EXPECT_EQ(readFile(in), bytes);
  // Each failure with its own code; a full disk is a failure too.
  struct Case {
    const char *output;
    unsigned code;
  };
  // The folder doesn't exist, so opening the output fails. /dev/full does open and then refuses
  // the written data, which tests the later failure.
  std::string missing = dir + "/no/such/folder/x.pdf";
  for (Case c :
       {Case{nullptr, TVD_ERR_INVALID_PARAMETER}, Case{missing.c_str(), TVD_ERR_EXPORT_OPEN},
        Case{"/dev/full", TVD_ERR_WRITE_FAILED}}) {
    SCOPED_TRACE(c.output ? c.output : "null");
    SetLastError(0);
    EXPECT_EQ(TVD_SaveAs(h, c.output), 0);
    EXPECT_EQ(TVD_GetLastError(), c.code);
    SetLastError(0);
    // Runs the same outputs through the PostScript export, so both functions must give the same
    // code for the same trouble.
    EXPECT_EQ(TVD_WritePostScript(h, c.output, 1, 1, 2, 0), 0);
    EXPECT_EQ(TVD_GetLastError(), c.code);
  }
  struct PsCase {
    int first, last, level, eps;
    unsigned code;
  };
  // The document has one page. The second row also asks for page 2, yet expects the parameter
  // code, so the rule that EPS takes a single page is checked before the page range.
  for (PsCase c : {PsCase{1, 1, 9, 0, TVD_ERR_INVALID_PARAMETER},
                   PsCase{1, 2, 2, 1, TVD_ERR_INVALID_PARAMETER},
                   PsCase{0, 1, 2, 0, TVD_ERR_BAD_PAGE}, PsCase{1, 2, 2, 0, TVD_ERR_BAD_PAGE}}) {
    SetLastError(0);
    EXPECT_EQ(TVD_WritePostScript(h, out.c_str(), c.first, c.last, c.level, c.eps), 0);
    EXPECT_EQ(TVD_GetLastError(), c.code) << c.first << " " << c.last << " " << c.level;
  }
  char text[4];
  SetLastError(0);
  EXPECT_EQ(TVD_GetPageText(h, 1, text, 1), -1);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_INVALID_PARAMETER));
  TVD_Close(h);
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(Exports, AllocationFailureBecomesTheFailureResult) {
  SetLastError(0);
  // The first argument of runExport is the result to return if the callable throws. The return
  // type is spelled out because a lambda that only throws would otherwise return void.
  EXPECT_EQ(runExport(-1, []() -> int { throw GMemException(); }), -1);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OUT_OF_MEMORY));
  SetLastError(0);
  EXPECT_EQ(runExport(0, []() -> int { throw std::bad_alloc(); }), 0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OUT_OF_MEMORY));
  SetLastError(0);
  EXPECT_EQ(runExport(0,
                      []() -> int {
                        // This is the error std::thread throws when the system can't start another
                        // thread. It is reported like a lack of memory.
                        throw std::system_error(
                            std::make_error_code(std::errc::resource_unavailable_try_again));
                      }),
            0);
  EXPECT_EQ(TVD_GetLastError(), static_cast<unsigned>(TVD_ERR_OUT_OF_MEMORY));
  // With no exception the callable's own result comes back, and the 7 is not used.
  EXPECT_EQ(runExport(7, [] { return 3; }), 3);
}

TEST(PDFFile, ClosedObject) {
  // A fresh object has no document, and its queries must answer with their failure values instead
  // of reaching for one.
  PDFFile f;
  EXPECT_EQ(f.getPageCount(), -1);
  EXPECT_EQ(f.getVersion(), 0.0);
  EXPECT_EQ(f.getFileName(), nullptr);
  EXPECT_FALSE(f.isEncrypted());
  EXPECT_EQ(f.getMetadata(nullptr, 0), -1);
  EXPECT_EQ(f.walkOutline(nullptr, nullptr), -1);
  EXPECT_EQ(f.getPageRotate(1), -1);
  EXPECT_EQ(f.getKeyLength(), 0);
  EXPECT_FALSE(f.mayPrint(false));
  // A refused password leaves the object closed, marked encrypted; a later
  // open of a missing file clears the mark.
  EXPECT_EQ(f.open(fixture("aes-128.pdf").c_str(), "bad", "bad"), 0);
  EXPECT_TRUE(f.isEncrypted());
  EXPECT_EQ(f.open("/nonexistent.pdf", nullptr, nullptr), 0);
  EXPECT_FALSE(f.isEncrypted());
  // Opening a second file closes the first.
  ASSERT_EQ(f.open(fixture("objstm.pdf").c_str(), nullptr, nullptr), 1);
  EXPECT_NE(f.getFileName(), nullptr);
  EXPECT_EQ(f.getPageRotate(2), 90);
  // The angle is brought into the range from 0: -180 + 360 = 180.
  f.setPageRotate(2, -180);
  EXPECT_EQ(f.getPageRotate(2), 180);
  EXPECT_EQ(f.setPageRotate(99, 90), 0);
  std::string mem = readFile(fixture("linearized.pdf"));
  ASSERT_EQ(f.openFromMemory(mem.data(), static_cast<int>(mem.size()), nullptr, nullptr), 1);
  // A document from memory has no name, so the name of the file opened before must be gone.
  EXPECT_EQ(f.getFileName(), nullptr);
  EXPECT_EQ(f.getPageCount(), 3);
  // mem is declared after f and is destroyed before it, so the document is closed here while its
  // bytes still exist.
  f.close();
  EXPECT_EQ(f.getPageCount(), -1);
}

}  // namespace
