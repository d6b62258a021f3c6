// tavi fonts FILE [--first N] [--last N]
#include <cstdio>
#include <string>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "tavi.h"

namespace {

// The program family and whether the font is composite, from the flag word.
std::string fontType(int flags) {
  // Flags 0x16 are 0x10, 0x4 and 0x2, which gives "CID TrueType" here and "embedded" in printFont.
  // When both 0x1 and 0x2 are set, Type1 wins.
  std::string type = (flags & 0x10) ? "CID " : "";
  if (flags & 0x1)
    type += "Type1";
  else if (flags & 0x2)
    type += "TrueType";
  else
    type += "other";
  return type;
}

// Receives one font from TVD_GetFonts and writes it as five fields parted by tabs. A "-" fills a
// field that has nothing to say, so the columns stay in step. data is the stream that runFonts
// passed in.
int __stdcall printFont(const char *name, int flags, const char *substitute, int, int, void *data) {
  FILE *out = static_cast<FILE *>(data);
  fprintf(out, "%s\t%s\t%s\t%s\t%s\n", name, fontType(flags).c_str(),
          (flags & 0x4) ? "embedded" : "not-embedded", (flags & 0x8) ? "subset" : "-",
          substitute && *substitute ? substitute : "-");
  return 0;
}

}  // namespace

int runFonts(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {{"--first", true}, {"--last", true}}, true))
    return refuse("fonts", args.error());
  if (args.help()) return commandHelp("fonts", false);
  const std::vector<std::string> &ops = args.operands();
  if (ops.size() != 1) return refuse("fonts", "expected FILE");
  long first, last;
  int status = 0;
  if (!parsePageSpan("fonts", args, &first, &last, &status)) return status;

  TVD_HANDLE doc = openPagedDocument(ops[0], args);
  if (!doc) return 1;
  if (!checkPageSpan("fonts", args, doc, first, &last, &status)) return status;
  if (!TVD_GetFonts(doc, static_cast<int>(first), static_cast<int>(last), printFont, stdout)) {
    reportLibraryError("font list", TVD_GetLastError());
    status = 1;
  }
  // Output is buffered and the fprintf results are not looked at, so a full disk may first show
  // here; the flush turns it into exit code 1.
  if (fflush(stdout) != 0) {
    fprintf(stderr, "tavi: could not write the font list\n");
    status = 1;
  }
  TVD_Close(doc);
  return status;
}
