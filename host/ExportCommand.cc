// tavi export FILE OUT --format text|bmp|xml [--first N] [--last N]
#include <cstdio>
#include <string>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "tavi.h"

int runExport(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {{"--format", true}, {"--first", true}, {"--last", true}}, true))
    return refuse("export", args.error());
  if (args.help()) return commandHelp("export", false);
  const std::vector<std::string> &ops = args.operands();
  if (ops.size() != 2) return refuse("export", "expected FILE OUT");
  std::string name = args.value("--format");
  int format = name == "text"  ? TVD_EXPORT_TEXT
               : name == "bmp" ? TVD_EXPORT_BMP
               : name == "xml" ? TVD_EXPORT_XML
                               : 0;
  if (!format) return refuse("export", "--format must be text, bmp or xml");
  long first = 1, last = 0;
  if ((args.has("--first") && !parseInt(args.value("--first"), &first)) ||
      (args.has("--last") && !parseInt(args.value("--last"), &last)))
    return refuse("export", "--first and --last must be page numbers");

  TVD_HANDLE doc = openDocument(ops[0], args);
  if (!doc) return 1;
  int count = TVD_GetPageCount(doc);
  if (!args.has("--last")) last = count;
  if (first < 1 || last < first || last > count) {
    TVD_Close(doc);
    return refuse("export", "pages must lie within 1-" + std::to_string(count) +
                                " with --first not after --last");
  }
  int status = 0;
  if (!TVD_Export(doc, ops[1].c_str(), static_cast<int>(first), static_cast<int>(last), format,
                  nullptr, nullptr)) {
    reportLibraryError("export to " + ops[1], TVD_GetLastError());
    status = 1;
  }
  TVD_Close(doc);
  return status;
}
