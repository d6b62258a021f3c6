/*
 * Writes the frame and the text of the XML document and copies embedded font programs into the
 * side folder. The constructor opens the output, settles flags and encoding and writes the head;
 * startPage opens a Page element, writePageText walks the collected words at the page's end and
 * closes it, and the destructor closes the document. Elements written while a page is interpreted
 * therefore stand before its text. The style last stated is kept in style_ from word to word, and
 * saveFontFile acts on font changes, ahead of the base class.
 */
#include "export/XmlOutputDev.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "config/EngineSettings.h"
#include "content/GraphicsState.h"
#include "export/ExportPath.h"
#include "font/GfxFont.h"
#include "font/UnicodeMap.h"
#include "platform/kernel/Utf8.h"
#include "text/TextPage.h"
#include "text/TextWord.h"
#include "util/GMem.h"
#include "util/GString.h"
#include "util/SharedRef.h"

namespace {

const char kCreator[] = "Tavi XML Export";
const char kVersion[] = "2.00";

// Font descriptor flags.
const int kBoldFlag = 0x40000;
const int kItalicFlag = 0x40;

// One reference to the text encoding's map, or none without settings.
SharedRef<UnicodeMap> encodingMap(EngineSettings *s) {
  return SharedRef<UnicodeMap>::adopt(s ? s->getTextEncodingMap() : nullptr);
}

bool containsAny(const std::string &lower, const char *a, const char *b) {
  return lower.find(a) != std::string::npos || lower.find(b) != std::string::npos;
}

// A byte of character data: the markup characters as entities; control
// characters that XML cannot carry are dropped.
void appendTextByte(std::string &out, unsigned char c) {
  // Bytes from 0x80 up pass unchanged, so a UTF-8 sequence can be fed in byte by byte: none of its
  // bytes equals a markup character.
  switch (c) {
    case '"':
      out += "&quot;";
      return;
    case '&':
      out += "&amp;";
      return;
    case '\'':
      out += "&apos;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    default:
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return;
      out += static_cast<char>(c);
  }
}

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when the
// bytes there do not form one.
int utf8SequenceLength(const unsigned char *p, size_t n) {
  // The caller must offer at least one byte. 0xC0 and 0xC1 could only start overlong forms and
  // 0xF5 upwards would pass U+10FFFF, so no branch takes them.
  unsigned char c = p[0];
  int len;
  uint32_t u;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
    u = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    u = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    u = c & 0x07;
  } else {
    return 0;
  }
  if (n < static_cast<size_t>(len)) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xc0) != 0x80) return 0;
    u = (u << 6) | (p[i] & 0x3f);
  }
  // Overlong forms such as E0 80 80 fail by their value, as do surrogates and the two
  // noncharacters that XML forbids.
  if ((len == 3 && u < 0x800) || (len == 4 && (u < 0x10000 || u > 0x10ffff))) return 0;
  if ((u >= 0xd800 && u <= 0xdfff) || u == 0xfffe || u == 0xffff) return 0;
  return len;
}

}  // namespace

//------------------------------------------------------------------------
// XmlFontStyle

void XmlFontStyle::set(const GString *fontName, double fontSize, int boldValue, int italicValue) {
  name = fontName;
  size = fontSize;
  bold = boldValue;
  italic = italicValue;
  if (!name) return;
  std::string lower(name->getCString(), static_cast<size_t>(name->getLength()));
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A nonzero flag from the descriptor is kept as it is, so bold holds either that bit or 1: test
  // it for nonzero. The name can add a style but not remove one.
  if (!bold && containsAny(lower, "bold", "medi")) bold = 1;
  if (!italic && containsAny(lower, "ital", "obli")) italic = 1;
}

bool XmlFontStyle::differs(const XmlFontStyle &other) const {
  // A missing name on either side counts as a difference. After reset() the first word of a page
  // therefore states its font, and words without a font name state theirs each time.
  if (!other.name) return true;
  if (size != other.size) return true;
  if (!name || name->cmp(other.name) != 0) return true;
  return bold != other.bold || italic != other.italic;
}

//------------------------------------------------------------------------
// helpers

int XmlOutputDev::encodeUtf8(uint32_t u, char *buf, int size) {
  // A lone surrogate has no UTF-8 form: it is written as the replacement
  // character.
  if (u >= 0xd800 && u <= 0xdfff) u = 0xfffd;
  return writeUtf8(u, buf, size);
}

std::string XmlOutputDev::escapeAttribute(const char *text, bool asciiOnly, bool utf8) {
  std::string out;
  if (!text) return out;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x20) {
      out += ' ';
      ++i;
    } else if (c < 0x80) {
      appendTextByte(out, c);
      ++i;
    } else if (asciiOnly) {
      out += ' ';
      ++i;
    } else if (utf8) {
      int len = utf8SequenceLength(p + i, n - i);
      // Only one byte is passed over, so scanning resumes at the next one and a valid sequence
      // right after a broken one is kept.
      if (len == 0) {
        out += ' ';
        ++i;
      } else {
        out.append(text + i, static_cast<size_t>(len));
        i += static_cast<size_t>(len);
      }
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

std::string XmlOutputDev::rounded(double v) {
  if (!std::isfinite(v)) return "0";
  v = std::round(v);
  // Also catches the negative zero that -0.3 rounds to, which would print as "-0".
  if (v == 0) return "0";
  // The largest double has 309 digits before the point, so any finite value fits.
  char buf[400];
  std::snprintf(buf, sizeof(buf), "%.0f", v);
  return buf;
}

const char *XmlOutputDev::fontFileExtension(int fontType) {
  switch (fontType) {
    case fontType1:
      return "t1";
    case fontType1C:
      return "t1c";
    case fontType3:
      return "t3";
    case fontTrueType:
      return "ttf";
    case fontCIDType0:
      return "ct0";
    case fontCIDType0C:
      return "ct0c";
    case fontCIDType2:
      return "ct2";
    default:
      return "";
  }
}

//------------------------------------------------------------------------
// XmlOutputDev

XmlOutputDev::XmlOutputDev(const char *outputName, const char *documentName,
                           const char *const info[8], EngineSettingsRef settings)
    : TextOutputDev(nullptr, false, true, false) {
  setEngineSettings(std::move(settings));
  if (!outputName || !*outputName) return;
  if (!std::strcmp(outputName, "-")) {
    out_ = stdout;
  } else {
    out_ = std::fopen(outputName, "wb");
    if (!out_) return;
    output_.close = true;
  }
  output_.file = out_;
  EngineSettings *s = getEngineSettings();
  options_ = s ? s->getExportFlags() : xmlExportText | xmlExportFont;
  // The per-character output sits behind the text test in writePageText, so word by word must
  // bring the text flag with it.
  if (options_ & xmlExportWordByWord) options_ |= xmlExportText;
  unicode_ = s ? s->getUnicodeText() : true;

  std::string bom, encoding = "utf-8";
  if (unicode_) {
    bom = "\xEF\xBB\xBF";
  } else {
    SharedRef<UnicodeMap> map = encodingMap(s);
    // ok_ is still false on this return, as on those above, so isOk() reports the failure.
    if (!map) return;
    GString *name = map->getEncodingName();
    encoding = name ? escapeAttribute(name->getCString(), true, false) : "iso-latin-1";
  }
  write(bom + "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n<Document Creator=\"" +
        kCreator + "\" Version=\"" + kVersion + "\">\r\n");

  static const char *const kInfoNames[8] = {"Title",  "Subject",      "Keywords", "Producer",
                                            "Author", "CreationDate", "Creator",  "ModifyDate"};
  // In a UTF-8 document these texts are cut down to ASCII, bytes above 0x7F turning into spaces;
  // in another encoding they pass as they come.
  std::string source = "\t<Source File=\"" + escapeAttribute(documentName, unicode_, false) + "\"";
  for (int i = 0; i < 8; ++i)
    source += std::string(" ") + kInfoNames[i] + "=\"" +
              escapeAttribute(info ? info[i] : nullptr, unicode_, false) + "\"";
  write(source + "/>\r\n");

  if (options_ & (xmlExportEmbeddedImage | xmlExportEmbeddedFont)) {
    folder_ = ExportPath::sideFolder(outputName, documentName);
    mkdir(folder_.c_str(), 0755);
  }
  ok_ = true;
}

XmlOutputDev::~XmlOutputDev() {
  if (out_) {
    // The file itself is closed later, when output_ is destroyed after this body.
    std::fputs("</Document>", out_);
    std::fflush(out_);
  }
}

void XmlOutputDev::write(const std::string &s) {
  if (out_ && !s.empty()) std::fwrite(s.data(), 1, s.size(), out_);
}

void XmlOutputDev::startPage(int pageNum, GraphicsState *state) {
  // Forgets the last style, so that each page states its first font anew and style_ keeps no
  // pointer to a name from the page before.
  style_.reset();
  write("\t<Page Number=\"" + std::to_string(pageNum) + "\" Width=\"" + rounded(state->pageWidth) +
        "\" Height=\"" + rounded(state->pageHeight) + "\" Res=\"" + rounded(state->hDPI) +
        "dpi\">\r\n");
  if (options_ & xmlExportGraph) {
    strokeColor_.clear();
    fillColor_.clear();
    lineWidth_ = 0;
    writeCropClip(state);
  }
  TextOutputDev::startPage(pageNum, state);
}

void XmlOutputDev::writePageText() {
  TextPage *page = getPage();
  if (!out_ || !page) return;
  SharedRef<UnicodeMap> map;
  if (!unicode_) {
    map = encodingMap(getEngineSettings());
    if (!map) return;
  }
  UnicodeMap *uMap = map.get();

  // Bytes of one character; markup bytes become entities and control
  // characters are dropped in either encoding.
  auto appendChar = [&](std::string &out, uint32_t u) {
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xfffe || u == 0xffff) return;
    char buf[8];
    int n = unicode_ ? encodeUtf8(u, buf, sizeof(buf)) : uMap->mapUnicode(u, buf, sizeof(buf));
    for (int i = 0; i < n; ++i) appendTextByte(out, static_cast<unsigned char>(buf[i]));
  };

  std::string eol;
  EngineSettings *s = getEngineSettings();
  // UTF-8 documents use CR LF whatever the settings say; otherwise the setting decides, and a
  // value outside 0 to 2 leaves the line end empty.
  int eolMode = unicode_ ? 1 : (s ? s->getTextEOL() : 1);
  if (eolMode == 0)
    eol = "\n";
  else if (eolMode == 1)
    eol = "\r\n";
  else if (eolMode == 2)
    eol = "\r";

  page->finishPage();
  page->coalesce(false, false);

  const bool text = options_ & xmlExportText;
  const bool byChar = options_ & xmlExportWordByWord;
  const bool fonts = options_ & xmlExportFont;
  auto box = [](double xMin, double yMin, double xMax, double yMax) {
    // Half a unit is added before rounding, so for positive values the result is the next integer
    // above: 10.0 and 10.4 both give 11.
    return "BBox=\"" + rounded(xMin + 0.5) + " " + rounded(yMin + 0.5) + " " + rounded(xMax + 0.5) +
           " " + rounded(yMax + 0.5) + "\">";
  };

  std::string out;
  bool lineStart = true;
  for (TextWord *word = page->rawWords_; word; word = word->next_) {
    if (text && lineStart) {
      lineStart = false;
      out += "\t\t<Text x=\"" + rounded(word->xMin_ + 0.5) + "\" y=\"" +
             rounded(word->yMin_ + 0.5) + "\">";
    }
    TextFontInfo *info = word->fontInfo_;
    XmlFontStyle fresh;
    fresh.set(info ? info->fontName_ : nullptr, word->fontSize_,
              info ? info->flags_ & kBoldFlag : 0, info ? info->flags_ & kItalicFlag : 0);
    if (fonts && fresh.differs(style_)) {
      style_.copy(fresh);
      if (byChar) out += eol + "\t\t\t";
      out += "<Font Name=\"" +
             escapeAttribute(fresh.name ? fresh.name->getCString() : "", false, unicode_) +
             "\" Size=\"" + rounded(fresh.size) + "\" Bold=\"" + (fresh.bold ? "true" : "false") +
             "\" Italic=\"" + (fresh.italic ? "true" : "false") + "\"/>";
    }
    // With text off, a word yields at most its Font element.
    if (!text) continue;
    for (int i = 0; i < word->length_; ++i) {
      if (byChar) {
        double x0, y0, x1, y1;
        word->getCharBox(i, &x0, &y0, &x1, &y1);
        out += eol + "\t\t\t<Char Code=\"" + std::to_string(word->chars_[i]) + "\" " +
               box(x0, y0, x1, y1);
      }
      appendChar(out, word->chars_[i]);
      if (byChar) out += "</Char>";
    }
    TextWord *next = word->next_;
    // At size 12 a baseline moved by 6 or more ends the line; so does the last word, which keeps
    // Text closed.
    if (!next || std::fabs(next->baseline_ - word->baseline_) >= 0.5 * word->fontSize_) {
      if (byChar) out += eol + "\t\t\t";
      out += "</Text>" + eol;
      lineStart = true;
    } else if (word->xMax_ + 0.115 * word->fontSize_ < next->xMin_) {
      // A gap wider than 0.115 of the size counts as a space: at size 12, more than 1.38. Word by
      // word it is a character of its own, boxed from the end of this word to the start of the
      // next.
      if (byChar)
        out += eol + "\t\t\t<Char Code=\"32\" " +
               box(word->xMax_, word->yMin_, next->xMin_, next->yMax_);
      appendChar(out, ' ');
      if (byChar) out += "</Char>";
    }
  }
  out += "\t</Page>" + eol;
  write(out);
  // A page that did not reach the file is a write failure.
  if (std::fflush(out_) != 0 || std::ferror(out_)) resultCode_ = -2;
}

void XmlOutputDev::saveFontFile(GraphicsState *state) {
  GfxFont *font = state->font;
  if ((options_ & xmlExportEmbeddedFont) && !folder_.empty() && font) {
    PdfRef id = font->getEmbeddedFontID();
    if (id.num >= 0) {
      std::string fallback = "font_" + std::to_string(id.num) + "_" + std::to_string(id.gen);
      GString *name = font->getEmbeddedFontName();
      std::string component = ExportPath::safeComponent(
          name ? std::string(name->getCString(), name->getLength()) : "", fallback);
      std::string path = folder_ + "/" + component + "." + fontFileExtension(font->getType());
      struct stat st;
      // The set comes first, so a path is tried once per device, even after a failure. lstat does
      // not follow links: a file or link already there, a dangling one included, is left alone.
      if (fontFilesSeen_.insert(path).second && lstat(path.c_str(), &st) != 0) {
        int length = 0;
        // Read through xref_, so setXRef must have been called first. The buffer is freed here,
        // also when the length is zero.
        char *data = font->readEmbeddedFontFile(xref_, &length);
        if (data && length > 0) {
          int fd = ExportPath::createExclusive(path);
          if (fd >= 0)
            ExportPath::finish(fd, ExportPath::writeAll(fd, data, static_cast<size_t>(length)));
        }
        gFree(data);
      }
    }
  }
  // Runs whether or not a program was saved: the base text device must see each font change.
  TextOutputDev::updateFont(state);
}
