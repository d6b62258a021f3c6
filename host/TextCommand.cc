// tavi text FILE [FIRST [LAST]] [--pages RANGE] [-o OUT]
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "PageRange.h"
#include "Utf8.h"
#include "tavi.h"

namespace {

// Line ends as LF: the library ends lines with CR LF (or CR).
std::string toLf(const std::string &text) {
  // The result is never longer than the input. "a\r\nb\rc" becomes "a\nb\nc", and a lone LF passes
  // through unchanged.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The page's text as UTF-8; false with the library's code on failure.
bool pageText(TVD_HANDLE doc, int page, std::vector<uint16_t> *buf, std::string *text,
              unsigned *code) {
  // The text is UTF-16 with the "Unicode" setting on, its default.  One call
  // into a buffer that holds most pages; a page that fills it is asked again
  // with the size it needs.
  int got = TVD_GetPageText(doc, page, buf->data(), static_cast<int>(buf->size()));
  // Zero alone is not a failure, since a page may have no text; only the copy-denied code turns it
  // into one. Other pages with no text go on and succeed with an empty string.
  if (got < 0 || (got == 0 && TVD_GetLastError() == TVD_ERR_COPY_DENIED)) {
    *code = TVD_GetLastError();
    return false;
  }
  // The count returned is in bytes while the buffer size is in 16-bit units, hence the halving.
  // With 65536 units, a result of 65535 units or more may have been cut short.
  if (static_cast<size_t>(got) / 2 >= buf->size() - 1) {
    int needed = TVD_GetPageText(doc, page, nullptr, 0);
    // One unit is added to the size needed: 200000 bytes make a buffer of 100001 units. The buffer
    // stays that large for the pages that follow.
    if (needed > 0 && static_cast<size_t>(needed) / 2 + 1 > buf->size()) {
      buf->resize(static_cast<size_t>(needed) / 2 + 1);
      got = TVD_GetPageText(doc, page, buf->data(), static_cast<int>(buf->size()));
      if (got < 0) got = 0;
    }
  }
  *text = toLf(utf16ToUtf8(buf->data(), static_cast<size_t>(got) / 2));
  return true;
}

}  // namespace

// Both ways of naming pages end up as one range string for parsePageRange. The output is opened
// only after that range is accepted, so a bad range does not empty an existing file.
int runText(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {{"--pages", true}, {"-o", true}}, true))
    return refuse("text", args.error());
  if (args.help()) return commandHelp("text", false);
  const std::vector<std::string> &ops = args.operands();
  if (ops.empty() || ops.size() > 3) return refuse("text", "expected FILE [FIRST [LAST]]");
  long first = 0, last = 0;
  // The parsed numbers serve only for checking; the range is built from the operand text.
  if ((ops.size() > 1 && !parseInt(ops[1], &first)) || (ops.size() > 2 && !parseInt(ops[2], &last)))
    return refuse("text", "FIRST and LAST must be page numbers");
  if (ops.size() > 1 && args.has("--pages"))
    return refuse("text", "give FIRST [LAST] or --pages, not both");

  TVD_HANDLE doc = openPagedDocument(ops[0], args);
  if (!doc) return 1;
  int count = TVD_GetPageCount(doc);
  // No page operand means all pages, "3" means page 3 alone, and "3" with "5" becomes "3-5".
  std::string range = args.value("--pages", "all");
  if (ops.size() == 2) range = ops[1];
  if (ops.size() == 3) range = ops[1] + "-" + ops[2];
  std::vector<int> pages;
  std::string error;
  if ((ops.size() > 1 && (first < 1 || last < 0)) ||
      !parsePageRange(range, count, &pages, &error)) {
    TVD_Close(doc);
    // The error is still empty when the check on FIRST and LAST refused, because parsePageRange
    // was then not called.
    return refuse("text", error.empty() ? "FIRST and LAST must be page numbers" : error);
  }

  std::string outPath = args.value("-o", "-");
  // Binary mode keeps the LF line ends from being translated on platforms that would do so.
  FILE *out = outPath == "-" ? stdout : fopen(outPath.c_str(), "wb");
  if (!out) {
    fprintf(stderr, "tavi: %s: %s\n", outPath.c_str(), strerror(errno));
    TVD_Close(doc);
    return 1;
  }
  int status = 0;
  std::vector<uint16_t> buf(1 << 16);
  for (int p : pages) {
    std::string text;
    unsigned code = 0;
    if (!pageText(doc, p, &buf, &text, &code)) {
      reportLibraryError("text of page " + std::to_string(p), code);
      status = 1;
      // A copy refusal ends the loop, whereas after other errors the next page is tried.
      if (code == TVD_ERR_COPY_DENIED) break;
      continue;
    }
    // A form feed ends each page, the last and the empty ones included, so a reader can count
    // pages by it.
    text += '\f';
    if (fwrite(text.data(), 1, text.size(), out) != text.size()) {
      fprintf(stderr, "tavi: could not write %s\n", outPath.c_str());
      status = 1;
      break;
    }
  }
  // Buffered data may fail to reach the output only now, so this result counts as well. The
  // standard output is flushed but left open; a file is closed, even after a failed write.
  if (out == stdout ? fflush(out) != 0 : fclose(out) != 0) {
    fprintf(stderr, "tavi: could not write %s\n", outPath.c_str());
    status = 1;
  }
  TVD_Close(doc);
  return status;
}
