/*
 * Splits a byte stream into tokens with one byte of lookahead, shared by lookChar() and getChar().
 * nextToken() skips white space and comments, then lets the token's first byte decide how its end
 * is found.
 */
#include "font/PostScriptTokenizer.h"

namespace {

// 1 white space, 2 delimiter, 0 regular.
int charClass(int c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
      return 1;
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return 2;
    default:
      return 0;
  }
}

}  // namespace

PostScriptTokenizer::PostScriptTokenizer(PostScriptTokenizerGetCharFunc getCharFunc, void *data)
    : getCharFunc_(getCharFunc), data_(data), charBuf_(-1) {}

int PostScriptTokenizer::lookChar() {
  // The end is not remembered: -1 also means an empty buffer, so the function is called again and
  // must keep answering -1.
  if (charBuf_ < 0) charBuf_ = getCharFunc_(data_);
  return charBuf_;
}

int PostScriptTokenizer::getChar() {
  int c = charBuf_ < 0 ? getCharFunc_(data_) : charBuf_;
  charBuf_ = -1;
  return c;
}

int PostScriptTokenizer::nextToken(char *buffer, int size, int *length) {
  int n = 0;
  auto store = [&](int c) {
    // One byte is left for the NUL: with size 4, "begin" is stored as "beg" and its last two bytes
    // are still consumed.
    if (n < size - 1) buffer[n++] = static_cast<char>(c);
  };

  // White space and comments.
  int c;
  for (;;) {
    c = lookChar();
    if (c < 0) {
      if (size > 0) buffer[0] = '\0';
      *length = 0;
      return 0;
    }
    if (charClass(c) == 1) {
      getChar();
    } else if (c == '%') {
      while ((c = lookChar()) >= 0 && c != '\r' && c != '\n') getChar();
    } else {
      break;
    }
  }

  c = getChar();
  store(c);
  if (c == '(') {
    bool backslash = false;
    while ((c = getChar()) >= 0) {
      store(c);
      if (c == ')' && !backslash) break;
      backslash = c == '\\';
    }
  } else if (c == '<') {
    while ((c = getChar()) >= 0) {
      if (charClass(c) != 1) store(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    // Peeking leaves the ending byte for the next call, so "/F1[" gives "/F1" and then "[".
    while ((c = lookChar()) >= 0 && charClass(c) == 0) {
      getChar();
      store(c);
    }
  }
  if (size > 0) buffer[n] = '\0';
  *length = n;
  return 1;
}
