// tavi export FILE OUT --format text|bmp|xml [--first N] [--last N]
#include <cstdio>
#include <string>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "tavi.h"

// Checks the whole command line before opening the document. Refused arguments return 2, a failed
// open or export returns 1.
int runExport(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {{"--format", true}, {"--first", true}, {"--last", true}}, true))
    return refuse("export", args.error());
  if (args.help()) return commandHelp("export", false);
  const std::vector<std::string> &ops = args.operands();
  if (ops.size() != 2) return refuse("export", "expected FILE OUT");
  std::string name = args.value("--format");
  // Names must match in lower case. 0 stands for no match, so a missing --format is refused just
  // like an unknown one.
  int format = name == "text"  ? TVD_EXPORT_TEXT
               : name == "bmp" ? TVD_EXPORT_BMP
               : name == "xml" ? TVD_EXPORT_XML
                               : 0;
  if (!format) return refuse("export", "--format must be text, bmp or xml");
  long first, last;
  int status = 0;
  if (!parsePageSpan("export", args, &first, &last, &status)) return status;

  TVD_HANDLE doc = openPagedDocument(ops[0], args);
  if (!doc) return 1;
  // No TVD_Close on this path: checkPageSpan has closed the document when it returns false.
  if (!checkPageSpan("export", args, doc, first, &last, &status)) return status;
  if (!TVD_Export(doc, ops[1].c_str(), static_cast<int>(first), static_cast<int>(last), format,
                  nullptr, nullptr)) {
    // The error code is fetched before TVD_Close, so that closing cannot replace it.
    reportLibraryError("export to " + ops[1], TVD_GetLastError());
    status = 1;
  }
  TVD_Close(doc);
  return status;
}
