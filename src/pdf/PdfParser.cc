#include "pdf/PdfParser.h"

#include <memory>

#include "pdf/CrossRefTable.h"
#include "pdf/PdfTokenizer.h"
#include "stream/FilterFactory.h"
#include "stream/MemStream.h"
#include "util/GMem.h"
#include "util/GString.h"

namespace {

// readObject calls in progress on this thread, over every parser.  The guard
// releases its level on every way out, exceptions included.
thread_local int parseDepth = 0;

struct DepthGuard {
  DepthGuard() { ++parseDepth; }
  ~DepthGuard() { --parseDepth; }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
};

// Moves a record: out takes the value, from is left none.
void moveObject(PdfObject *from, PdfObject *out) {
  *out = *from;
  *from = PdfObject();
}

}  // namespace

PdfParser::PdfParser(CrossRefTable *xref, PdfTokenizer *tokenizer, bool allowStreams)
    : xref_(xref), tok_(tokenizer), allowStreams_(allowStreams) {
  tok_->readToken(&buf1_);
  tok_->readToken(&buf2_);
}

PdfParser::~PdfParser() {
  buf1_.free();
  buf2_.free();
}

Stream *PdfParser::getStream() {
  return tok_->getStream();
}

PdfObject *PdfParser::readObject(PdfObject *out, const unsigned char *fileKey,
                                 EncryptionAlgorithm algorithm, int keyLength, int objNum,
                                 int objGen) {
  DepthGuard depth;
  try {
    readObjectBody(out, fileKey, algorithm, keyLength, objNum, objGen);
  } catch (...) {
    // An allocation failed deep inside: nothing built so far survives.
    out->free();
    throw;
  }
  return out;
}

void PdfParser::readObjectBody(PdfObject *out, const unsigned char *fileKey,
                               EncryptionAlgorithm algorithm, int keyLength, int objNum,
                               int objGen) {
  // After inline image data the tokens start afresh.
  if (inlineImg_ == 2) {
    buf1_.free();
    buf2_.free();
    tok_->readToken(&buf1_);
    tok_->readToken(&buf2_);
    inlineImg_ = 0;
  }

  if (buf1_.isCmd("[")) {
    shift();
    out->initArray(xref_);
    while (!buf1_.isCmd("]") && !buf1_.isEOF() && parseDepth < kMaxDepth) {
      ScopedPdfObject elem;
      readObject(&elem, fileKey, algorithm, keyLength, objNum, objGen);
      out->arrayAdd(&elem);
    }
    shift();
  } else if (buf1_.isCmd("<<")) {
    shift();
    out->initDict(xref_);
    while (!buf1_.isCmd(">>") && !buf1_.isEOF() && parseDepth < kMaxDepth) {
      if (!buf1_.isName()) {
        shift();
        continue;
      }
      std::unique_ptr<char, void (*)(void *)> key(gCopyString(buf1_.getName()), gFree);
      shift();
      if (buf1_.isEOF() || buf1_.isError()) break;
      ScopedPdfObject val;
      readObject(&val, fileKey, algorithm, keyLength, objNum, objGen);
      out->dictAdd(key.release(), &val);
    }
    if (allowStreams_ && buf2_.isCmd("stream")) {
      Stream *str = makeStreamObject(out, fileKey, algorithm, keyLength, objNum, objGen);
      if (str) {
        // The stream holds its dictionary now; the record holds the stream.
        out->free();
        out->initStream(str);
      } else {
        out->free();
        out->initError();
      }
    } else {
      shift();
    }
  } else if (buf1_.isInt()) {
    int num = buf1_.getInt();
    shift();
    if (buf1_.isInt() && buf2_.isCmd("R")) {
      out->initRef(num, buf1_.getInt());
      shift();
      shift();
    } else {
      out->initInt(num);
    }
  } else if (buf1_.isString() && fileKey) {
    out->initString(
        decryptString(buf1_.getString(), fileKey, algorithm, keyLength, objNum, objGen));
    shift();
  } else {
    moveObject(&buf1_, out);
    shift();
  }
}

void PdfParser::shift() {
  if (inlineImg_ > 0) {
    inlineImg_ = inlineImg_ == 1 ? 2 : 0;
  } else if (buf2_.isCmd("ID")) {
    tok_->getChar();  // the white space after ID
    inlineImg_ = 1;
  }
  buf1_.free();
  moveObject(&buf2_, &buf1_);
  if (inlineImg_ > 0) {
    // What follows ID is image data, not syntax.
    buf2_.initNull();
  } else {
    tok_->readToken(&buf2_);
  }
}

Stream *PdfParser::makeStreamObject(PdfObject *dict, const unsigned char *fileKey,
                                    EncryptionAlgorithm algorithm, int keyLength, int objNum,
                                    int objGen) {
  // The data start on the line after "stream".
  tok_->skipToNextLine();
  Stream *cur = tok_->getStream();
  if (!cur) return nullptr;
  uint32_t start = cur->getPosition();

  // Stream ends in 64 bits, kept inside the stored data.
  cur->setPosition(0, -1);
  int64_t end = cur->getPosition();
  int64_t room = end > start ? end - start : 0;

  ScopedPdfObject obj;
  dict->dictLookup("Length", &obj);
  int64_t length;
  uint32_t streamEnd;
  if (xref_ && xref_->getStreamEnd(start, &streamEnd)) {
    // After a reconstruction scan the data end at the next "endstream"
    // line, whatever "Length" says.
    length = streamEnd - start;
  } else if (obj.isInt()) {
    length = obj.getInt() < 0 ? 0 : obj.getInt();
  } else {
    // No usable "Length": the data end where the repair would end them, at
    // the start of the line that holds the next "endstream".
    length = findEndstream(cur, start, room);
  }
  obj.free();
  if (length > room) length = room;

  BaseStream *base = cur->getBaseStream();
  cur->setPosition(static_cast<uint32_t>(start + length), 0);

  // The tokens after the data; without "endstream" there, the data may run
  // on (a /Length too short), so the decoder gets 5000 bytes more.
  shift();
  shift();
  if (buf1_.isCmd("endstream")) {
    shift();
  } else {
    length += 5000;
    if (length > room) length = room;
  }

  // The stream gets a share of the dictionary of its own, so that the record
  // and the stream are freed apart whichever goes first.
  PdfObject streamDict;
  dict->copy(&streamDict);
  std::unique_ptr<Stream> str(
      base->makeSubstream(start, true, static_cast<uint32_t>(length), &streamDict));
  if (fileKey) {
    Stream *decrypted = new DecryptStream(str.get(), fileKey, algorithm, keyLength, objNum, objGen);
    str.release();
    str.reset(decrypted);
  }
  return addDecodeFilters(str.release(), dict);
}

int64_t PdfParser::findEndstream(Stream *str, uint32_t start, int64_t room) {
  static const char keyword[] = "endstream";
  const int keywordLength = 9;
  str->setPosition(start, 0);
  // The last bytes read, to find the keyword and the line end before it.
  int matched = 0;
  int64_t pos = 0;
  int prev1 = -1, prev2 = -1;  // the two bytes before the keyword's start
  int before1 = -1, before2 = -1;
  while (pos < room) {
    int c = str->readByte();
    if (c < 0) break;
    ++pos;
    if (c == static_cast<unsigned char>(keyword[matched])) {
      if (matched == 0) {
        before1 = prev1;
        before2 = prev2;
      }
      if (++matched == keywordLength) {
        int64_t dataEnd = pos - keywordLength;
        if (before1 == '\n') {
          --dataEnd;
          if (before2 == '\r') --dataEnd;
        } else if (before1 == '\r') {
          --dataEnd;
        }
        return dataEnd < 0 ? 0 : dataEnd;
      }
    } else {
      matched = c == static_cast<unsigned char>(keyword[0]) ? 1 : 0;
      if (matched == 1) {
        before1 = prev1;
        before2 = prev2;
      }
    }
    prev2 = prev1;
    prev1 = c;
  }
  return room;
}

GString *PdfParser::decryptString(GString *s, const unsigned char *fileKey,
                                  EncryptionAlgorithm algorithm, int keyLength, int objNum,
                                  int objGen) {
  ScopedPdfObject none;
  none.initNull();
  DecryptStream dec(new MemStream(s->getCString(), 0, static_cast<uint32_t>(s->getLength()), &none),
                    fileKey, algorithm, keyLength, objNum, objGen);
  dec.reset();
  auto out = std::make_unique<GString>();
  uint8_t buf[256];
  int n;
  while ((n = dec.readBlock(buf, sizeof buf)) > 0)
    out->appendBytes(reinterpret_cast<char *>(buf), n);
  dec.close();
  return out.release();
}
