// Builds objects from the tokens of a PdfTokenizer:
//
//   [1 2 R (s)]   << /Length 8 >> stream ... endstream   12 0 R
//
// arrays, dictionaries, indirect references and stream objects, whose data
// become a substream of the stored bytes with decryption and decode filters
// on top.  Strings of an encrypted document are decrypted as they are read.
// The parser reads two tokens ahead.
#pragma once

#include <memory>

#include <cstdint>

#include "pdf/PdfObject.h"
#include "stream/DecryptStream.h"

class CrossRefTable;
class PdfTokenizer;
class Stream;

class PdfParser {
 public:
  // The deepest nesting of arrays and dictionaries, counted per thread
  // across nested parsers (a parser that fetches an indirect /Length counts
  // on from the outer one's depth).
  static constexpr int kMaxDepth = 32;

  // Takes over the tokenizer.  xref may be null.
  PdfParser(CrossRefTable *xref, PdfTokenizer *tokenizer, bool allowStreams);
  ~PdfParser();
  PdfParser(const PdfParser &) = delete;
  PdfParser &operator=(const PdfParser &) = delete;

  // Reads one object into out and returns out.  fileKey (keyLength bytes,
  // null for an unencrypted document and inside object streams) decrypts
  // the strings and streams of object objNum, generation objGen.
  PdfObject *readObject(PdfObject *out, const unsigned char *fileKey = nullptr,
                        EncryptionAlgorithm algorithm = encryptRC4, int keyLength = 0,
                        int objNum = 0, int objGen = 0);

  // The tokenizer's current stream: after the command ID the caller reads
  // inline image data from it directly.
  Stream *getStream();

  // Moves the second look-ahead token into the first and reads a new
  // second one; after ID it reads nothing, the image data being no syntax.
  void shift();
  // The stream of a stream object whose dictionary (taken over on success)
  // has just been read, with decryption and decode filters; null when there
  // is no stream to cut it from.  Without an integer /Length the data run
  // to the line that holds the next "endstream".
  Stream *makeStreamObject(PdfObject *dict, const unsigned char *fileKey,
                           EncryptionAlgorithm algorithm, int keyLength, int objNum, int objGen);
  // The length of the data from start to the end of the line before the
  // next "endstream" keyword, at most room (all of it when there is none).
  static int64_t findEndstream(Stream *str, uint32_t start, int64_t room);

 private:
  void readObjectBody(PdfObject *out, const unsigned char *fileKey, EncryptionAlgorithm algorithm,
                      int keyLength, int objNum, int objGen);
  GString *decryptString(GString *s, const unsigned char *fileKey, EncryptionAlgorithm algorithm,
                         int keyLength, int objNum, int objGen);

  CrossRefTable *xref_;
  std::unique_ptr<PdfTokenizer> tok_;  // owned from the constructor on
  bool allowStreams_;
  ScopedPdfObject buf1_, buf2_;
  // 0 normal, 1 just after ID, 2 while the caller reads the image data.
  int inlineImg_ = 0;
};
