// The tokenizer of CMap and ToUnicode CMap files: PostScript-like tokens read
// through a get-byte function, for example
//
//   /CIDInit /ProcSet findresource begin
//   1 begincodespacerange <00> <80> endcodespacerange
//
// gives "/CIDInit", "/ProcSet", "findresource", "begin", "1",
// "begincodespacerange", "<00>", "<80>", "endcodespacerange".  Strings keep
// their parentheses and escapes, hex strings their angle brackets (without
// white space), and comments are skipped.
#pragma once

// Answers the next byte 0 to 255, or -1 at the end.
typedef int (*PostScriptTokenizerGetCharFunc)(void *data);

class PostScriptTokenizer {
 public:
  PostScriptTokenizer(PostScriptTokenizerGetCharFunc getCharFunc, void *data);

  // Reads the next token into buffer, at most size - 1 bytes of it (the rest
  // is read and dropped) and a NUL; *length is the number stored.  Returns 1
  // with a token, 0 at the end of the data (with an empty token).
  int nextToken(char *buffer, int size, int *length);

 private:
  int lookChar();
  int getChar();

  PostScriptTokenizerGetCharFunc getCharFunc_;
  void *data_;
  int charBuf_;  // one byte of lookahead, or -1
};
