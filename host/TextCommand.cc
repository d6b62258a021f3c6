// tavi text FILE [FIRST [LAST]] [--user PW] [--owner PW]
//
// Writes the text of the pages (all, one, or a range) to standard output as
// UTF-8, in content order, pages separated by a form feed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utf8.h"
#include "tavi.h"

namespace {

const char kTextUsage[] =
    "usage: tavi text FILE [FIRST [LAST]] [--user PW] [--owner PW]\n"
    "Writes the text of the pages FIRST to LAST (default: all) to standard output as\n"
    "UTF-8, pages separated by a form feed.\n"
    "  --user PW    the user password of an encrypted document\n"
    "  --owner PW   the owner password of an encrypted document\n";

bool parsePage(const char *s, int *page) {
  char *end;
  long v = std::strtol(s, &end, 10);
  if (*end || v < 1 || v > 1000000000) return false;
  *page = static_cast<int>(v);
  return true;
}

}  // namespace

int runTextCommand(int argc, char **argv) {
  std::vector<const char *> operands;
  const char *user = nullptr, *owner = nullptr;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      fputs(kTextUsage, stdout);
      return 0;
    }
    if (a == "--user" || a == "--owner") {
      if (i + 1 >= argc) {
        fprintf(stderr, "tavi: %s needs a value\n", a.c_str());
        fputs(kTextUsage, stderr);
        return 2;
      }
      (a == "--user" ? user : owner) = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      fprintf(stderr, "tavi: unknown option '%s'\n", a.c_str());
      fputs(kTextUsage, stderr);
      return 2;
    } else {
      operands.push_back(argv[i]);
    }
  }
  int first = 1, last = -1;
  if (operands.empty() || operands.size() > 3 ||
      (operands.size() > 1 && !parsePage(operands[1], &first)) ||
      (operands.size() > 2 && !parsePage(operands[2], &last))) {
    fputs(kTextUsage, stderr);
    return 2;
  }
  TVD_HANDLE doc = TVD_Open(operands[0], user, owner);
  if (!doc) {
    fprintf(stderr, "tavi: cannot open %s (error %d)\n", operands[0], TVD_GetLastError());
    return 1;
  }
  int count = TVD_GetPageCount(doc);
  if (operands.size() == 2) last = first;
  if (last < 0 || last > count) last = count;
  int status = 0;
  // The text is UTF-16 with the "Unicode" switch on, its default.  One call
  // per page into a buffer that holds most pages; a page that fills it is
  // asked again with the size it needs.
  std::vector<uint16_t> buf(1 << 16);
  for (int p = first; p <= last; ++p) {
    if (p > first) fputc('\f', stdout);
    int got = TVD_GetPageText(doc, p, buf.data(), static_cast<int>(buf.size()));
    // An empty page gives 0 too; the size query tells it from a failure.
    if (got == 0 && TVD_GetPageText(doc, p, nullptr, 0) == 0) {
      fprintf(stderr, "tavi: no text for page %d (error %d)\n", p, TVD_GetLastError());
      status = 1;
      continue;
    }
    if (got < 0) continue;
    if (static_cast<size_t>(got) / 2 == buf.size() - 1) {
      int needed = TVD_GetPageText(doc, p, nullptr, 0);
      if (needed <= 0) continue;
      buf.resize(static_cast<size_t>(needed) / 2 + 1);
      got = TVD_GetPageText(doc, p, buf.data(), static_cast<int>(buf.size()));
      if (got < 0) continue;
    }
    std::string text = utf16ToUtf8(buf.data(), static_cast<size_t>(got) / 2);
    fwrite(text.data(), 1, text.size(), stdout);
  }
  TVD_Close(doc);
  return status;
}
