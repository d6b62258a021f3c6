// tavi ps FILE OUT [--level L] [--eps] [--first N] [--last N]
#include <cstdio>
#include <string>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "tavi.h"

namespace {

// The language level codes of the library, by their option names.
int levelCode(const std::string &name) {
  // The index in this table is the code given to TVD_WritePostScript, so the order matters: "1"
  // gives 0 and "2sep" gives 3.
  static const char *const kNames[] = {"1", "1sep", "2", "2sep", "3", "3sep"};
  for (int i = 0; i < 6; ++i) {
    if (name == kNames[i]) return i;
  }
  return -1;
}

}  // namespace

// Option errors are refused before the document is opened. From there on each return has to close
// doc first.
int runPs(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv,
                  {{"--level", true}, {"--eps", false}, {"--first", true}, {"--last", true}}, true))
    return refuse("ps", args.error());
  if (args.help()) return commandHelp("ps", false);
  const std::vector<std::string> &ops = args.operands();
  if (ops.size() != 2) return refuse("ps", "expected FILE OUT");
  int level = levelCode(args.value("--level", "2"));
  if (level < 0) return refuse("ps", "--level must be 1, 1sep, 2, 2sep, 3 or 3sep");
  // The 0 in last only holds the place until the page count is known.
  long first = 1, last = 0;
  if (args.has("--first") && (!parseInt(args.value("--first"), &first) || first < 1))
    return refuse("ps", "--first must be a page number");
  if (args.has("--last") && (!parseInt(args.value("--last"), &last) || last < 1))
    return refuse("ps", "--last must be a page number");
  bool eps = args.has("--eps");

  TVD_HANDLE doc = openPagedDocument(ops[0], args);
  if (!doc) return 1;
  int count = TVD_GetPageCount(doc);
  // Without --last, --eps stops at the first page and plain output runs to the end: in a document
  // of 9 pages, --first 3 means 3 to 3 with --eps and 3 to 9 without.
  if (!args.has("--last")) last = eps ? first : count;
  // Passing this test puts both numbers between 1 and count, so the casts to int below lose
  // nothing. A document with no pages is refused here too, as first is at least 1.
  if (first > count || last > count || last < first) {
    TVD_Close(doc);
    return refuse("ps", "pages " + std::to_string(first) + " to " + std::to_string(last) +
                            " are not in the document's " + std::to_string(count));
  }
  if (eps && last != first) {
    TVD_Close(doc);
    return refuse("ps", "--eps writes one page: give --first alone or equal to --last");
  }
  int written = TVD_WritePostScript(doc, ops[1].c_str(), static_cast<int>(first),
                                    static_cast<int>(last), level, eps ? 1 : 0);
  int status = 0;
  // Success is the exact number of pages asked for: 3 to 5 must return 3. The error code is read
  // before TVD_Close, so that closing cannot change it.
  if (written != last - first + 1) {
    reportLibraryError("PostScript output to " + ops[1], TVD_GetLastError());
    status = 1;
  }
  TVD_Close(doc);
  return status;
}
