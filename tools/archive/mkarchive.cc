// Build-time tool: makes the library's built-in archive.
//
//   tavi-mkarchive OUT CMAPDIR TYPE1FONT
//
// CMAPDIR holds one folder per character collection (Adobe-GB1, ...) with the
// collection's CMap files under CMap/ and its cid2code.txt table.  The archive
// gets:
//   CIDToGIDMap\<name>     every CMap file except the UTF-32 ones, unchanged;
//   ToUnicode\CID\<coll>   one hexadecimal Unicode value per CID, from CID 0,
//                          taken from the table's UTF-32 columns (0 = none);
//   UnicodeMap\<encoding>  the C library's iconv tables written as Unicode-map
//                          files: "start end code" ranges, "u code" points and
//                          "u bytes" exceptions for outputs of 5 to 16 bytes;
//   Fonts\d050000l.pfb     TYPE1FONT (a Type 1 font with binary eexec data)
//                          in segmented PFB form.
#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RarWriter.h"

namespace {

const char *const kCollections[] = {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"};

struct Encoding {
  const char *name;    // the entry name under UnicodeMap
  const char *iconv;   // the C library's name for it
  bool foldFullwidth;  // fullwidth ASCII forms U+FF01..U+FF5E written as ASCII
};

const Encoding kEncodings[] = {
    {"Latin2", "ISO-8859-2", false},       {"Big5", "BIG5", false},
    {"Big5ascii", "BIG5", true},           {"EUC-CN", "EUC-CN", false},
    {"EUC-JP", "EUC-JP", false},           {"GBK", "GBK", false},
    {"ISO-2022-CN", "ISO-2022-CN", false}, {"ISO-2022-JP", "ISO-2022-JP", false},
    {"ISO-2022-KR", "ISO-2022-KR", false}, {"ISO-8859-7", "ISO-8859-7", false},
    {"ISO-8859-8", "ISO-8859-8", false},   {"ISO-8859-9", "ISO-8859-9", false},
    {"KOI8-R", "KOI8-R", false},           {"Shift-JIS", "CP932", false},
    {"TIS-620", "TIS-620", false},         {"Windows-1255", "CP1255", false},
};

[[noreturn]] void fail(const std::string &msg) {
  fprintf(stderr, "tavi-mkarchive: %s\n", msg.c_str());
  exit(1);
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> listFiles(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) fail("cannot list " + dir);
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// ---- CID-to-Unicode files ---------------------------------------------------

// One candidate of a cell such as "000000a0,00000020" or "00003001v".  The
// choice among several: horizontal forms, then the Basic Multilingual Plane,
// then not private use, then unified ideographs before radicals and
// compatibility ideographs (a cell "00002f47,000065e5" is the ideograph
// U+65E5, which every CJK font has, not the Kangxi radical), then the lowest
// value.
uint32_t chooseUnicode(const std::string &cell) {
  uint32_t best = 0;
  int bestRank = 1 << 30;
  std::stringstream ss(cell);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (item.empty() || item == "*") continue;
    bool vertical = item.back() == 'v';
    if (vertical) item.pop_back();
    char *end = nullptr;
    unsigned long v = strtoul(item.c_str(), &end, 16);
    if (!end || *end || v == 0 || v > 0x10FFFF) continue;
    bool pua = (v >= 0xE000 && v <= 0xF8FF) || v >= 0xF0000;
    bool variant = (v >= 0x2E80 && v <= 0x2FDF) || (v >= 0xF900 && v <= 0xFAFF) ||
                   (v >= 0x2F800 && v <= 0x2FA1F);
    int rank = (vertical ? 8 : 0) + (v > 0xFFFF ? 4 : 0) + (pua ? 2 : 0) + (variant ? 1 : 0);
    if (rank < bestRank || (rank == bestRank && v < best)) {
      best = static_cast<uint32_t>(v);
      bestRank = rank;
    }
  }
  return best;
}

std::string makeCidToUnicode(const std::string &table) {
  std::stringstream in(table);
  std::string line;
  std::vector<int> columns;  // the UTF-32 columns, in table order
  std::vector<uint32_t> values;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream ls(line);
    std::string cell;
    while (std::getline(ls, cell, '\t')) cells.push_back(cell);
    if (cells.empty()) continue;
    if (cells[0] == "CID") {
      for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].find("UTF32") != std::string::npos) columns.push_back(static_cast<int>(i));
      continue;
    }
    if (columns.empty()) fail("cid2code table without a UTF-32 column");
    long cid = strtol(cells[0].c_str(), nullptr, 10);
    if (cid < 0 || cid > 0x100000) fail("bad CID " + cells[0]);
    if (values.size() <= static_cast<size_t>(cid)) values.resize(static_cast<size_t>(cid) + 1, 0);
    for (int c : columns) {
      if (static_cast<size_t>(c) >= cells.size()) continue;
      uint32_t u = chooseUnicode(cells[static_cast<size_t>(c)]);
      if (u) {
        values[static_cast<size_t>(cid)] = u;
        break;
      }
    }
  }
  std::string out;
  char buf[16];
  for (uint32_t v : values) {
    snprintf(buf, sizeof(buf), "%04x\n", v);
    out += buf;
  }
  return out;
}

// ---- Unicode-map files ------------------------------------------------------

// The bytes of one code point in the encoding, converted alone from the
// initial state and returned to it, so that stateful encodings give
// self-contained sequences; empty when unmapped.
std::string convertOne(iconv_t cd, uint32_t u) {
  unsigned char in[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                         static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
  char out[64];
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *ip = reinterpret_cast<char *>(in);
  size_t il = 4;
  char *op = out;
  size_t ol = sizeof(out);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return "";
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return "";
  return std::string(out, static_cast<size_t>(op - out));
}

bool keepCodePoint(uint32_t u) {
  if (u >= 0xD800 && u <= 0xDFFF) return false;
  if (u < 0x20) return u == 0x0A || u == 0x0C || u == 0x0D;
  return u < 0x7F || u > 0x9F;
}

std::string makeUnicodeMap(const Encoding &enc) {
  iconv_t cd = iconv_open(enc.iconv, "UTF-32BE");
  if (cd == reinterpret_cast<iconv_t>(-1)) fail(std::string("iconv has no ") + enc.iconv);
  const std::string krHeader = "\x1B$)C";
  bool kr = strcmp(enc.iconv, "ISO-2022-KR") == 0;

  std::string out;
  char buf[96];
  // The range being collected: [start, end] to code, of n bytes.
  uint32_t start = 0, end = 0, code = 0;
  int n = 0;
  auto flush = [&] {
    if (!n) return;
    if (end > start)
      snprintf(buf, sizeof(buf), "%04x %04x %0*x\n", start, end, 2 * n, code);
    else
      snprintf(buf, sizeof(buf), "%04x %0*x\n", start, 2 * n, code);
    out += buf;
    n = 0;
  };

  for (uint32_t u = 0; u <= 0x10FFFF; ++u) {
    if (!keepCodePoint(u)) continue;
    std::string b;
    if (enc.foldFullwidth && u >= 0xFF01 && u <= 0xFF5E)
      b = std::string(1, static_cast<char>(u - 0xFEE0));
    else
      b = convertOne(cd, u);
    if (kr) {
      // The header designating KS C 5601 belongs to every sequence that
      // shifts into it, and to none that stays in ASCII.
      if (b.compare(0, krHeader.size(), krHeader) == 0) b.erase(0, krHeader.size());
      if (b.find('\x0E') != std::string::npos) b = krHeader + b;
    }
    if (b.empty() || b.size() > 16) continue;
    if (b.size() > 4) {
      flush();
      snprintf(buf, sizeof(buf), "%04x ", u);
      out += buf;
      for (unsigned char c : b) {
        snprintf(buf, sizeof(buf), "%02x", c);
        out += buf;
      }
      out += "\n";
      continue;
    }
    uint32_t c = 0;
    for (unsigned char x : b) c = (c << 8) | x;
    int len = static_cast<int>(b.size());
    if (n && u == end + 1 && len == n && c == code + (u - start)) {
      end = u;
      continue;
    }
    flush();
    start = end = u;
    code = c;
    n = len;
  }
  flush();
  iconv_close(cd);
  return out;
}

// ---- The Type 1 font --------------------------------------------------------

void appendSegment(std::string &out, int type, const std::string &bytes) {
  uint32_t n = static_cast<uint32_t>(bytes.size());
  out += '\x80';
  out += static_cast<char>(type);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
  out += bytes;
}

// Clear text up to "eexec" and its line end, the encrypted part, and the
// trailer of 512 zeros and "cleartomark".
std::string makePfb(const std::string &font) {
  if (font.size() >= 2 && static_cast<unsigned char>(font[0]) == 0x80) return font;  // PFB already
  size_t e = font.find("eexec");
  if (e == std::string::npos) fail("no eexec section in the Type 1 font");
  size_t bin = e + 5;
  if (bin < font.size() && font[bin] == '\r') ++bin;
  if (bin < font.size() && font[bin] == '\n') ++bin;
  size_t mark = font.rfind("cleartomark");
  if (mark == std::string::npos || mark < bin) fail("no trailer in the Type 1 font");
  size_t t = mark;
  int zeros = 0;
  while (t > bin && zeros < 512) {
    char c = font[t - 1];
    if (c == '0')
      ++zeros;
    else if (c != '\r' && c != '\n')
      break;
    --t;
  }
  if (zeros < 512) fail("short trailer in the Type 1 font");
  std::string encrypted = font.substr(bin, t - bin);
  bool hex = encrypted.size() >= 4 &&
             std::all_of(encrypted.begin(), encrypted.begin() + 4,
                         [](char c) { return isxdigit(static_cast<unsigned char>(c)); });
  if (hex) {
    std::string raw;
    int hi = -1;
    for (char c : encrypted) {
      if (!isxdigit(static_cast<unsigned char>(c))) continue;
      int v = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10);
      if (hi < 0) {
        hi = v;
      } else {
        raw += static_cast<char>((hi << 4) | v);
        hi = -1;
      }
    }
    encrypted = raw;
  }
  std::string out;
  appendSegment(out, 1, font.substr(0, bin));
  appendSegment(out, 2, encrypted);
  appendSegment(out, 1, font.substr(t));
  out += "\x80\x03";
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: tavi-mkarchive OUT CMAPDIR TYPE1FONT\n");
    return 2;
  }
  std::string outPath = argv[1], cmapDir = argv[2], fontPath = argv[3];
  rarwriter::RarWriter rar;

  rar.addFolder("CIDToGIDMap");
  for (const char *coll : kCollections) {
    std::string dir = cmapDir + "/" + coll + "/CMap";
    for (const std::string &name : listFiles(dir)) {
      // UTF-32 code spaces make trees of some 20 MB each: left out.
      if (name.find("UTF32") != std::string::npos) continue;
      rar.addFile("CIDToGIDMap\\" + name, readFile(dir + "/" + name));
    }
  }

  rar.addFolder("Fonts");
  rar.addFile("Fonts\\d050000l.pfb", makePfb(readFile(fontPath)));

  rar.addFolder("ToUnicode");
  rar.addFolder("ToUnicode\\CID");
  for (const char *coll : kCollections)
    rar.addFile(std::string("ToUnicode\\CID\\") + coll,
                makeCidToUnicode(readFile(cmapDir + "/" + coll + "/cid2code.txt")));

  rar.addFolder("UnicodeMap");
  for (const Encoding &enc : kEncodings)
    rar.addFile(std::string("UnicodeMap\\") + enc.name, makeUnicodeMap(enc));

  std::string bytes = rar.finish();
  std::string tmp = outPath + ".tmp";
  FILE *f = fopen(tmp.c_str(), "wb");
  if (!f) fail("cannot write " + tmp);
  if (fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
    fail("cannot write " + tmp);
  if (rename(tmp.c_str(), outPath.c_str()) != 0) fail("cannot rename " + tmp);
  return 0;
}
