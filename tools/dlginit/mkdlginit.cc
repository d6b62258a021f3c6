// Build-time tool: makes a dialog's initialisation data (resource type 240)
// from a text of one item a line, `ID "text"` ("" inside the quotes stands
// for one quote mark; lines starting with "#" are comments).
//
//   tavi-mkdlginit OUT IN
//
// Each item becomes a 16-bit control id, the 16-bit message 0x403, a 32-bit
// length and the NUL-terminated text, little-endian; a 16-bit 0 ends the
// data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

void put16(std::vector<unsigned char> *out, unsigned value) {
  out->push_back(static_cast<unsigned char>(value & 0xFF));
  out->push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(std::vector<unsigned char> *out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

bool parseLine(const std::string &line, long *id, std::string *text) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i == line.size() || line[i] == '#') return false;
  char *end = nullptr;
  *id = strtol(line.c_str() + i, &end, 10);
  size_t q = line.find('"', static_cast<size_t>(end - line.c_str()));
  if (q == std::string::npos || *id <= 0 || *id > 0xFFFF) {
    std::cerr << "mkdlginit: bad line: " << line << "\n";
    exit(1);
  }
  text->clear();
  for (size_t k = q + 1; k < line.size(); ++k) {
    if (line[k] == '"') {
      if (k + 1 < line.size() && line[k + 1] == '"') {
        *text += '"';
        ++k;
        continue;
      }
      return true;
    }
    *text += line[k];
  }
  std::cerr << "mkdlginit: unclosed text: " << line << "\n";
  exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: tavi-mkdlginit OUT IN\n";
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::cerr << "mkdlginit: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::vector<unsigned char> out;
  std::string line, text;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    long id = 0;
    if (!parseLine(line, &id, &text)) continue;
    put16(&out, static_cast<unsigned>(id));
    put16(&out, 0x403);
    put32(&out, static_cast<uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  put16(&out, 0);
  FILE *f = fopen(argv[1], "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    std::cerr << "mkdlginit: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
