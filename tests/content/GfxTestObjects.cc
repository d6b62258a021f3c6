/*
 * Reads PDF syntax into PdfObjects with a small recursive reader and keeps the results for the
 * length of a test. A Reader moves one position forward through the text and calls itself for
 * array elements and for dictionary keys and values. GfxTestObjects stores the finished objects
 * and the stream bytes in two deques; adding at the end of a deque does not move the elements
 * already there, so the pointers handed out last until the builder is destroyed.
 */
#include "content/GfxTestObjects.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "stream/MemStream.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

class Reader {
 public:
  explicit Reader(const std::string &s) : s_(s) {}

  void parseObject(PdfObject *out) {
    skipSpace();
    if (pos_ >= s_.size()) throw std::runtime_error("unexpected end");
    char c = s_[pos_];
    if (c == '[') {
      ++pos_;
      out->initArray(nullptr);
      while (true) {
        skipSpace();
        // At the end of the text peek() gives '\0', so an unclosed array goes on to parseObject,
        // which throws instead of looping forever.
        if (peek() == ']') {
          ++pos_;
          break;
        }
        PdfObject elem;
        parseObject(&elem);
        out->arrayAdd(&elem);
      }
    } else if (c == '<' && peek(1) == '<') {
      // This case is tested before the single '<', or a dictionary would be read as a hex string.
      pos_ += 2;
      out->initDict(static_cast<CrossRefTable *>(nullptr));
      while (true) {
        skipSpace();
        if (peek() == '>' && peek(1) == '>') {
          pos_ += 2;
          break;
        }
        PdfObject key;
        parseObject(&key);
        if (!key.isName()) throw std::runtime_error("dictionary key is not a name");
        PdfObject val;
        parseObject(&val);
        // The dictionary gets its own copy of the name because key, which holds the first one, is
        // freed right after.
        out->dictAdd(gCopyString(key.getName()), &val);
        key.free();
      }
    } else if (c == '<') {
      ++pos_;
      std::string hex;
      while (pos_ < s_.size() && s_[pos_] != '>') hex += s_[pos_++];
      ++pos_;
      std::string bytes = hexBytes(hex);
      // The length is passed along, so zero bytes inside the string are kept.
      out->initString(new GString(bytes.data(), (int)bytes.size()));
    } else if (c == '(') {
      ++pos_;
      std::string text;
      while (pos_ < s_.size() && s_[pos_] != ')') text += s_[pos_++];
      ++pos_;
      out->initString(new GString(text.data(), (int)text.size()));
    } else if (c == '/') {
      ++pos_;
      out->initName(word().c_str());
    } else if (isdigit((unsigned char)c) || c == '-' || c == '+' || c == '.') {
      std::string num = word();
      if (num.find('.') != std::string::npos) {
        out->initReal(strtod(num.c_str(), nullptr));
        return;
      }
      int value = (int)strtol(num.c_str(), nullptr, 10);
      // "n g R"
      size_t save = pos_;
      skipSpace();
      if (pos_ < s_.size() && isdigit((unsigned char)s_[pos_])) {
        std::string gen = word();
        skipSpace();
        if (peek() == 'R' && !isalnum((unsigned char)peek(1))) {
          ++pos_;
          out->initRef(value, (int)strtol(gen.c_str(), nullptr, 10));
          return;
        }
      }
      // No reference after all: in "[0 2 10 20]" the 2 was read ahead as a possible generation
      // number, and going back lets it be read again as the next element.
      pos_ = save;
      out->initInt(value);
    } else {
      std::string w = word();
      if (w == "true") {
        out->initBool(true);
      } else if (w == "false") {
        out->initBool(false);
      } else if (w == "null") {
        out->initNull();
      } else {
        throw std::runtime_error("unknown token " + w);
      }
    }
  }

 private:
  char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  void skipSpace() {
    while (pos_ < s_.size() && isspace((unsigned char)s_[pos_])) ++pos_;
  }
  std::string word() {
    std::string w;
    while (pos_ < s_.size() && !isspace((unsigned char)s_[pos_]) &&
           std::string("[]<>()/").find(s_[pos_]) == std::string::npos) {
      w += s_[pos_++];
    }
    return w;
  }

  // Only a reference, so the text must outlive the reader; GfxTestObjects::parse keeps the reader
  // within one call.
  const std::string &s_;
  size_t pos_ = 0;
};

}  // namespace

std::string hexBytes(const std::string &hex) {
  std::string out, digits;
  for (char c : hex) {
    if (isxdigit((unsigned char)c)) digits += c;
  }
  // PDF reads a missing last digit as 0, so "7" becomes the byte 0x70.
  if (digits.size() % 2) digits += '0';
  for (size_t i = 0; i < digits.size(); i += 2) {
    out += (char)strtol(digits.substr(i, 2).c_str(), nullptr, 16);
  }
  return out;
}

void GfxTestObjects::parse(const std::string &text, PdfObject *out) {
  Reader reader(text);
  reader.parseObject(out);
}

GfxTestObjects::~GfxTestObjects() {
  for (PdfObject &o : objs_) o.free();
}

PdfObject *GfxTestObjects::obj(const std::string &text) {
  // The object is stored first and filled in place, so whatever a failing parse has put in it is
  // still freed by the destructor.
  objs_.emplace_back();
  parse(text, &objs_.back());
  return &objs_.back();
}

PdfObject *GfxTestObjects::stream(const std::string &dictText, const std::string &data) {
  // MemStream is handed a bare pointer, so the bytes must stay at one address. The destructor
  // frees the stream objects before the members, and with them these buffers, go away.
  buffers_.push_back(data);
  std::string &buf = buffers_.back();
  PdfObject dict;
  parse(dictText, &dict);
  objs_.emplace_back();
  objs_.back().initStream(new MemStream(buf.data(), 0, (uint32_t)buf.size(), &dict));
  return &objs_.back();
}
