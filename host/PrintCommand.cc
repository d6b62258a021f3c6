// tavi print FILE [--printer NAME] [--pages RANGE] [--landscape] [--postscript|--bitmap]
#include <cstdio>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "tavi.h"
#include "tavi_print.h"

namespace {

// The default printer's name; empty without one.
std::string defaultPrinter() {
  DWORD size = 0;
  GetDefaultPrinterA(nullptr, &size);
  if (size == 0) return std::string();
  std::vector<char> name(size);
  if (!GetDefaultPrinterA(name.data(), &size)) return std::string();
  return name.data();
}

}  // namespace

int runPrint(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv,
                  {{"--printer", true},
                   {"--pages", true},
                   {"--nup", true},
                   {"--booklet", false},
                   {"--landscape", false},
                   {"--postscript", false},
                   {"--bitmap", false}},
                  true))
    return refuse("print", args.error());
  if (args.help()) return commandHelp("print", false);
  if (args.operands().size() != 1) return refuse("print", "expected FILE");
  if (args.has("--postscript") && args.has("--bitmap"))
    return refuse("print", "--postscript and --bitmap exclude each other");
  if (args.has("--nup") || args.has("--booklet"))
    return refuse("print", "--nup and --booklet need the viewer's Print dialog");
  std::string printer = args.value("--printer");
  if (printer.empty()) printer = defaultPrinter();
  if (printer.empty()) {
    fprintf(stderr, "tavi print: no printer named and no default printer\n");
    return 1;
  }
  long first = 1, last = 0;
  const std::string range = args.value("--pages");
  if (!range.empty()) {
    const size_t dash = range.find('-');
    if (dash == std::string::npos) {
      if (!parseInt(range, &first)) return refuse("print", "--pages must be N or N-M");
      last = first;
    } else if (!parseInt(range.substr(0, dash), &first) ||
               !parseInt(range.substr(dash + 1), &last)) {
      return refuse("print", "--pages must be N or N-M");
    }
  }
  unsigned short options = TVD_PRINT_DEFAULT_OPTIONS;
  if (args.has("--bitmap")) options = 0x0001;
  if (args.has("--landscape")) options |= TVD_PRINT_LANDSCAPE;

  TVD_HANDLE doc = openDocument(args.operands()[0], args);
  if (!doc) return 1;
  const int count = TVD_GetPageCount(doc);
  if (range.empty()) last = count;
  if (first < 1 || last > count || first > last) {
    TVD_Close(doc);
    return refuse("print", "pages " + std::to_string(first) + " to " + std::to_string(last) +
                               " are not in the document's " + std::to_string(count));
  }
  int status = 0;
  if (!TVD_PrintDirect(doc, printer.c_str(), static_cast<int>(first), static_cast<int>(last),
                       options)) {
    reportLibraryError("printing to " + printer, TVD_GetLastError());
    status = 1;
  }
  TVD_Close(doc);
  return status;
}
