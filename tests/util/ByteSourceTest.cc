#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../tools/archive/RarWriter.h"
#include "util/BuiltinArchive.h"
#include "util/ByteSource.h"
#include "platform/internet/WinInet.h"
#include "platform/kernel/win32.h"
#include "support/HttpTestServer.h"
#include "util/GString.h"

namespace {

// A file in the private temporary folder with the given bytes.
std::string writeTempFile(const std::string &bytes) {
  char path[4096];
  int fd = platformCreateTempFile("bs", ".bin", path, sizeof(path));
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return path;
}

// Registers an archive built in memory for the life of the object.
class TestArchive {
 public:
  TestArchive(const std::string &path, const std::string &bytes) : path_(path), bytes_(bytes) {
    EXPECT_TRUE(registerArchive(
        path_.c_str(), reinterpret_cast<const unsigned char *>(bytes_.data()), bytes_.size()));
  }
  ~TestArchive() { unregisterArchive(path_.c_str()); }
  std::string entry(const std::string &name) const { return path_ + " ext:" + name; }

 private:
  std::string path_;
  std::string bytes_;
};

std::string sampleArchive(const std::string &marker = std::string("tvq!\x1A\x07\x00", 7)) {
  rarwriter::RarWriter w(marker);
  w.addFolder("Dir");
  w.addFile("Dir\\Hello.txt", "hello");
  w.addFile("Dir\\Empty", "");
  w.addFile("Lines", std::string("ab\r\ncd\ref\ngh\r"));
  return w.finish();
}

// Reads everything through getChar.
std::string drain(ByteSource *s) {
  std::string out;
  for (int c; (c = s->getChar()) >= 0;) out += static_cast<char>(c);
  return out;
}

// Every line getLine gives with the buffer size, joined by "|".
std::string lines(ByteSource *s, int size) {
  std::string out;
  std::vector<char> buf(static_cast<size_t>(size) + 1, 'X');
  while (ByteSource::getLine(buf.data(), size, s)) out += std::string(buf.data()) + "|";
  return out;
}

}  // namespace

TEST(ByteSource, ChoosesTheKindByName) {
  TestArchive a("kind:test", sampleArchive());
  std::string file = writeTempFile("x");
  ByteSource s;
  EXPECT_TRUE(s.open(a.entry("Dir\\Hello.txt").c_str(), "rb"));
  EXPECT_EQ(s.getKind(), ByteSource::kArchiveEntry);
  EXPECT_TRUE(s.open(file.c_str(), "rb"));
  EXPECT_EQ(s.getKind(), ByteSource::kLocalFile);
  // "ext:" elsewhere in a name, or after an unregistered path, is a file name.
  EXPECT_FALSE(s.open((file + " ext:Dir\\Hello.txt").c_str(), "rb"));
  EXPECT_FALSE(s.open("other ext:Dir\\Hello.txt", "rb"));
  EXPECT_FALSE(s.open("/no/such/context:x.pdf", "rb"));
  EXPECT_EQ(s.getKind(), ByteSource::kClosed);
  EXPECT_EQ(s.tell(), -1);
  EXPECT_EQ(s.getChar(), -1);
}

TEST(ByteSource, LocalFileReadWriteSeek) {
  std::string path = writeTempFile("0123456789");
  ByteSource s;
  ASSERT_TRUE(s.open(path.c_str(), "rb"));
  char buf[4];
  EXPECT_EQ(s.read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(s.tell(), 4);
  EXPECT_TRUE(s.seek(-2, 2));
  EXPECT_EQ(s.getChar(), '8');
  EXPECT_EQ(s.ungetChar('8'), '8');
  EXPECT_EQ(drain(&s), "89");
  EXPECT_EQ(s.putChar('x'), -1);  // opened for reading
  s.close();

  ASSERT_TRUE(s.open(path.c_str(), "wb"));
  EXPECT_EQ(s.write("abc", 3), 3u);
  EXPECT_EQ(s.putChar('d'), 'd');
  s.close();
  ASSERT_TRUE(s.open(path.c_str(), "rb"));
  EXPECT_EQ(drain(&s), "abcd");
}

TEST(ByteSource, ArchiveEntries) {
  TestArchive a("entries:test", sampleArchive());
  ByteSource s;
  // Names match without case and with "/" for "\".
  ASSERT_TRUE(s.open(a.entry("dir/HELLO.TXT").c_str(), "rb"));
  EXPECT_EQ(drain(&s), "hello");
  EXPECT_EQ(s.getChar(), -1);

  ASSERT_TRUE(s.open(a.entry("Dir\\Hello.txt").c_str(), "rb"));
  char buf[16];
  EXPECT_EQ(s.read(buf, sizeof(buf)), 5u);
  EXPECT_EQ(s.read(buf, sizeof(buf)), 0u);
  EXPECT_TRUE(s.seek(0, 2));
  EXPECT_EQ(s.tell(), 5);
  EXPECT_EQ(s.getChar(), -1);
  EXPECT_FALSE(s.seek(10, 0));
  EXPECT_EQ(s.tell(), 5);
  EXPECT_TRUE(s.seek(-4, 1));
  EXPECT_EQ(s.getChar(), 'e');
  EXPECT_EQ(s.ungetChar('e'), 'e');
  EXPECT_EQ(s.tell(), 1);
  EXPECT_EQ(s.read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "el");
  EXPECT_EQ(s.putChar('x'), -1);
  EXPECT_EQ(s.write("x", 1), 0u);

  ASSERT_TRUE(s.open(a.entry("Dir\\Empty").c_str(), "rb"));
  EXPECT_EQ(s.getChar(), -1);
  EXPECT_FALSE(s.open(a.entry("Dir\\Missing").c_str(), "rb"));
  EXPECT_FALSE(s.open(a.entry("Dir").c_str(), "rb"));  // a folder has no bytes
}

TEST(ByteSource, ArchiveMarkers) {
  // The format's own marker is refused; a damaged archive too, and one whose
  // older four-byte marker heads the current layout.
  TestArchive old("old:test", sampleArchive(std::string("tvq^\x1A\x07\x00", 7)));
  TestArchive plain("plain:test", sampleArchive(std::string("Rar!\x1A\x07\x00", 7)));
  std::string cut = sampleArchive().substr(0, 40);
  TestArchive damaged("cut:test", cut);
  ByteSource s;
  EXPECT_FALSE(s.open(old.entry("Dir\\Hello.txt").c_str(), "rb"));
  EXPECT_FALSE(s.open(plain.entry("Dir\\Hello.txt").c_str(), "rb"));
  EXPECT_FALSE(s.open(damaged.entry("Dir\\Hello.txt").c_str(), "rb"));
  EXPECT_FALSE(registerArchive("a ext:b", nullptr, 0));
}

namespace {

// Registers bytes held in a buffer of exactly their size, so that a read past
// the end is seen by the address sanitizer.
class ExactArchive {
 public:
  ExactArchive(const std::string &path, const std::string &bytes)
      : path_(path), size_(bytes.size()), bytes_(new unsigned char[bytes.size() + !bytes.size()]) {
    memcpy(bytes_.get(), bytes.data(), bytes.size());
    EXPECT_TRUE(registerArchive(path_.c_str(), bytes_.get(), size_));
  }
  ~ExactArchive() { unregisterArchive(path_.c_str()); }
  std::string entry(const std::string &name) const { return path_ + " ext:" + name; }

 private:
  std::string path_;
  size_t size_;
  std::unique_ptr<unsigned char[]> bytes_;
};

// Bytes of every value, long enough for the checksum to wrap many times.
std::string longEntry() {
  std::string s;
  for (int i = 0; i < 70000; ++i) s += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

std::string olderArchive() {
  rarwriter::OlderRarWriter w;
  w.addFolder("Dir");
  w.addFile("Dir\\Hello.txt", "hello");
  w.addFile("Dir\\Empty", "");
  w.addPacked("Dir\\Packed.bin", "\x12\x34\x56", 3, 0, 40);    // compressed
  w.addPacked("Dir\\Secret.bin", "\x12\x34\x56", 0, 0x04, 3);  // encrypted
  w.addPacked("Twice", "older", 2, 0, 5);                      // compressed, then
  w.addFile("Twice", "twice");                                 // stored under the same name
  w.addFile("Fonts\\Long.bin", longEntry());
  return w.finish();
}

}  // namespace

TEST(ByteSource, OlderLayoutArchiveWriterBytes) {
  // One stored entry "A" holding "x": the main header (marker, size 7, no
  // flags), then packed and unpacked size 1, the checksum 0x00F0, header size
  // 22, the DOS time, attributes 0x20, flags 0, version 15, name size 1,
  // method 0, the name and the byte.
  rarwriter::OlderRarWriter w;
  w.addFile("A", "x");
  const unsigned char expected[] = {'t', 'v',  'q',  '^',  7, 0,    0, 1,  0,   0,
                                    0,   1,    0,    0,    0, 0xF0, 0, 22, 0,   0,
                                    0,   0x21, 0x50, 0x20, 0, 15,   1, 0,  'A', 'x'};
  EXPECT_EQ(w.finish(), std::string(reinterpret_cast<const char *>(expected), sizeof(expected)));
  EXPECT_EQ(rarwriter::OlderRarWriter::checksum("ab"), 0x248);
  EXPECT_EQ(rarwriter::OlderRarWriter::checksum(std::string(20, '\xFF')), 0x1DD2);  // bit 15 wraps
}

TEST(ByteSource, OlderLayoutArchiveEntries) {
  ExactArchive a("older:test", olderArchive());
  ByteSource s;
  // Stored entries, named without regard to case and with either separator.
  ASSERT_TRUE(s.open(a.entry("dir/HELLO.TXT").c_str(), "rb"));
  EXPECT_EQ(s.getKind(), ByteSource::kArchiveEntry);
  EXPECT_EQ(drain(&s), "hello");
  EXPECT_TRUE(s.seek(0, 2));
  EXPECT_EQ(s.tell(), 5);
  ASSERT_TRUE(s.open(a.entry("dir\\empty").c_str(), "rb"));
  EXPECT_EQ(s.getChar(), -1);
  ASSERT_TRUE(s.open(a.entry("fonts\\long.BIN").c_str(), "rb"));
  std::string all(80000, '\0');
  EXPECT_EQ(s.read(&all[0], all.size()), 70000u);
  all.resize(70000);
  EXPECT_EQ(all, longEntry());
  // A compressed entry is passed over for the next of its name.
  ASSERT_TRUE(s.open(a.entry("TWICE").c_str(), "rb"));
  EXPECT_EQ(drain(&s), "twice");
  // Compressed, encrypted, folder and missing entries are refused; the
  // archive stays readable.
  for (const char *name : {"Dir\\Packed.bin", "Dir\\Secret.bin", "Dir", "Dir\\Missing"}) {
    EXPECT_FALSE(s.open(a.entry(name).c_str(), "rb")) << name;
    EXPECT_EQ(s.getKind(), ByteSource::kClosed) << name;
  }
  ASSERT_TRUE(s.open(a.entry("Dir\\Hello.txt").c_str(), "rb"));
  EXPECT_EQ(drain(&s), "hello");
}

TEST(ByteSource, DamagedOlderLayoutArchivesFailCleanly) {
  rarwriter::OlderRarWriter w;
  w.addFile("First", "one");
  w.addFile("Second", "second entry");
  const std::string good = w.finish();
  const size_t firstEnd = 7 + 21 + 5 + 3;
  ByteSource s;
  // Cut anywhere: the first entry reads once its block is whole, the last
  // never before the end.
  for (size_t n = 0; n < good.size(); ++n) {
    ExactArchive a("cut:older", good.substr(0, n));
    EXPECT_EQ(s.open(a.entry("First").c_str(), "rb"), n >= firstEnd) << n;
    EXPECT_FALSE(s.open(a.entry("Second").c_str(), "rb")) << n;
  }
  // Damaged fields of the second entry's header (at firstEnd).
  struct Case {
    const char *what;
    size_t offset;
    unsigned char value;
  };
  const Case cases[] = {
      {"main header size below 7", 4, 3},
      {"main header size past the end", 5, 0x40},
      {"packed size past the end", firstEnd + 1, 0x10},
      {"unpacked size differs", firstEnd + 4, 13},
      {"checksum", firstEnd + 8, 0x5A},
      {"header size below the name", firstEnd + 10, 21},
      {"header size past the end", firstEnd + 11, 0x20},
      {"name size past the header", firstEnd + 19, 40},
      {"method", firstEnd + 20, 1},
      {"split", firstEnd + 17, 0x02},
  };
  for (const Case &c : cases) {
    std::string bad = good;
    bad[c.offset] = static_cast<char>(c.value);
    ExactArchive a("bad:older", bad);
    EXPECT_FALSE(s.open(a.entry("Second").c_str(), "rb")) << c.what;
  }
  // Every byte flipped: any result but a crash or an overread.
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0xFF);
    ExactArchive a("flip:older", bad);
    for (const char *name : {"First", "Second"}) {
      if (s.open(a.entry(name).c_str(), "rb")) {
        EXPECT_LE(drain(&s).size(), 12u);
      }
    }
  }
}

TEST(ByteSource, EntryNameMatching) {
  struct Case {
    const char *a, *b;
    bool match;
  } cases[] = {
      {"ToUnicode\\Cid\\Adobe-GB1", "ToUnicode/CID/Adobe-GB1", true},
      {"UnicodeMap\\Big5ASCII", "UnicodeMap/Big5ascii", true},
      {"UnicodeMap\\Big5", "UnicodeMap\\Big5ascii", false},
      {"a\\b", "a\\\\b", false},
      {"", "", true},
  };
  for (const Case &c : cases) EXPECT_EQ(archiveEntryNamesMatch(c.a, c.b), c.match) << c.a;
}

TEST(ByteSource, GetLineKeepsTheByteAfterACR) {
  // The same text read as a file and as an archive entry, with buffers that
  // end at and around each line end.
  const std::string text = "ab\r\ncd\ref\ngh\r";
  TestArchive a("lines:test", sampleArchive());
  std::string file = writeTempFile(text);
  struct Case {
    int size;
    const char *expect;
  } cases[] = {
      {64, "ab\r\n|cd\r|ef\n|gh\r|"},
      {4, "ab\r|\n|cd\r|ef\n|gh\r|"},  // no room for the LF: it is the next line
      {3, "ab|\r\n|cd|\r|ef|\n|gh|\r|"},
      {2, "a|b|\r|\n|c|d|\r|e|f|\n|g|h|\r|"},
  };
  for (const Case &c : cases) {
    ByteSource f, e;
    ASSERT_TRUE(f.open(file.c_str(), "rb"));
    ASSERT_TRUE(e.open(a.entry("Lines").c_str(), "rb"));
    EXPECT_EQ(lines(&f, c.size), c.expect) << "file, size " << c.size;
    EXPECT_EQ(lines(&e, c.size), c.expect) << "entry, size " << c.size;
  }
}

TEST(ByteSource, GetLineWithTinyBuffers) {
  std::string file = writeTempFile("abc");
  ByteSource s;
  ASSERT_TRUE(s.open(file.c_str(), "rb"));
  char buf[2] = {'X', 'X'};
  EXPECT_EQ(ByteSource::getLine(buf, 0, &s), nullptr);
  EXPECT_EQ(buf[0], 'X');  // a size below 1 writes nothing
  EXPECT_EQ(ByteSource::getLine(buf, 1, &s), nullptr);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(s.getChar(), 'a');  // nothing was read
}

TEST(ByteSource, OpenTempFileIsPrivate) {
  ByteSource s;
  GString *name = nullptr;
  ASSERT_TRUE(ByteSource::openTempFile(&name, &s, "wb", ".ttf"));
  ASSERT_NE(name, nullptr);
  std::string path = name->getCString();
  EXPECT_EQ(path.compare(0, strlen(platformTempDir()), platformTempDir()), 0);
  EXPECT_EQ(path.substr(path.size() - 4), ".ttf");
  EXPECT_EQ(s.write("font", 4), 4u);
  s.close();
  ByteSource r;
  ASSERT_TRUE(r.open(path.c_str(), "rb"));
  EXPECT_EQ(drain(&r), "font");
  unlink(path.c_str());
  delete name;
}

class ByteSourceHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    server.addRoute("/doc", {200, "", "line1\r\nline2\rline3\n", false});
    server.addRoute("/redirect", {302, "Location: /doc\r\n", "", false});
    server.addRoute("/stall", {200, "", std::string(1000, 'x'), true});
    server.addRoute("/tofile", {302, "Location: file:///etc/passwd\r\n", "", false});
    server.addRoute("/big", {200, "", std::string(5000, 'b'), false});
    server.addRoute("/endless", {200, "", std::string(4096, 'e'), false, true});
    ASSERT_TRUE(server.start());
    platformSetInternetLimits(2000, 1000, 2500);
    platformSetInternetBodyLimits(0, 4096);
  }
  void TearDown() override {
    platformSetInternetLimits(0, 0, 0);
    platformSetInternetBodyLimits(0, 0);
    server.stop();
  }
  HttpTestServer server;
};

TEST_F(ByteSourceHttp, ReadsSeeksAndFollowsRedirects) {
  ByteSource s;
  ASSERT_TRUE(s.open(server.url("/doc").c_str(), "rb"));
  EXPECT_EQ(s.getKind(), ByteSource::kInternet);
  EXPECT_EQ(lines(&s, 64), "line1\r\n|line2\r|line3\n|");
  EXPECT_TRUE(s.seek(-6, 2));
  EXPECT_EQ(s.tell(), 13);
  EXPECT_EQ(s.getChar(), 'l');
  EXPECT_EQ(s.ungetChar('l'), 'l');
  EXPECT_EQ(s.tell(), 13);
  char buf[8];
  EXPECT_EQ(s.read(buf, 8), 6u);
  EXPECT_EQ(std::string(buf, 6), "line3\n");
  EXPECT_FALSE(s.seek(100, 0));
  EXPECT_TRUE(s.seek(0, 0));
  EXPECT_EQ(s.putChar('x'), -1);

  std::string upper = server.url("/redirect");
  upper.replace(0, 7, "HTTP://");
  ASSERT_TRUE(s.open(upper.c_str(), "rb"));
  EXPECT_EQ(lines(&s, 4), "lin|e1\r|\n|lin|e2\r|lin|e3\n|");
}

TEST_F(ByteSourceHttp, FailuresCloseTheSource) {
  ByteSource s;
  EXPECT_FALSE(s.open(server.url("/missing").c_str(), "rb"));  // 404
  EXPECT_FALSE(s.open(server.url("/tofile").c_str(), "rb"));   // redirects go to the web only
  EXPECT_EQ(s.getKind(), ByteSource::kClosed);
  // The two failures a user can act on are told on the error stream.
  fflush(stderr);
  const std::string log = ::testing::TempDir() + "tavi-http-errors.txt";
  const int saved = dup(2);
  FILE *capture = fopen(log.c_str(), "w");
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), 2);
  EXPECT_FALSE(s.open(server.url("/stall").c_str(), "rb"));  // times out
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  EXPECT_FALSE(s.open(server.url("/big").c_str(), "rb"));  // over the size cap
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TOO_LARGE));
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(capture);
  std::ifstream in(log);
  const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(told.find("less than a byte a second"), std::string::npos) << told;
  EXPECT_NE(told.find("larger than the limit of 4096 bytes"), std::string::npos) << told;
  unlink(log.c_str());
  // "http" without "://" is a local file name.
  EXPECT_FALSE(s.open("http:/127.0.0.1/doc", "rb"));
  EXPECT_EQ(s.getKind(), ByteSource::kClosed);
}

// A body over the memory limit is held in a file and reads the same; an
// endless body ends at the maximum with a clear failure, each address fetched
// once.
TEST_F(ByteSourceHttp, LargeBodiesGoToAFileAndEndAtTheMaximum) {
  platformSetInternetBodyLimits(1000, 1 << 20);
  ByteSource s;
  ASSERT_TRUE(s.open(server.url("/big").c_str(), "rb"));
  std::string body = drain(&s);
  EXPECT_EQ(body, std::string(5000, 'b'));
  EXPECT_TRUE(s.seek(-10, 2));
  EXPECT_EQ(s.tell(), 4990);
  EXPECT_EQ(drain(&s), std::string(10, 'b'));

  HINTERNET h = InternetOpenA("TAVILib", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET big = InternetOpenUrlA(h, server.url("/big").c_str(), nullptr, 0, 0, 1);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(platformInternetBodyInFile(big));
  InternetCloseHandle(big);
  platformSetInternetBodyLimits(0, 1 << 20);
  HINTERNET doc = InternetOpenUrlA(h, server.url("/doc").c_str(), nullptr, 0, 0, 1);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(platformInternetBodyInFile(doc));
  InternetCloseHandle(doc);
  InternetCloseHandle(h);

  EXPECT_FALSE(s.open(server.url("/endless").c_str(), "rb"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TOO_LARGE));
  EXPECT_EQ(server.requests("/endless"), 1);
  EXPECT_EQ(server.requests("/big"), 2);
}

TEST(WinInet, OnlyPlainHttp) {
  HINTERNET h = InternetOpenA("TAVILib", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(InternetOpenUrlA(h, "file:///etc/passwd", nullptr, 0, 0, 1), nullptr);
  EXPECT_EQ(InternetOpenUrlA(h, "https://127.0.0.1/", nullptr, 0, 0, 1), nullptr);
  EXPECT_TRUE(InternetCloseHandle(h));
}
