// The host's commands: each takes the arguments after its name and returns
// the exit code (0 done, 1 the work failed, 2 the arguments were refused).
#pragma once

#include <string>

struct Command {
  const char *name;
  const char *usage;   // one line, shown in the top-level help
  const char *help;    // what it does and its own options
  bool opensDocument;  // takes the password options
  int (*run)(int argc, char **argv);
};

int runInfo(int argc, char **argv);
int runOutline(int argc, char **argv);
int runMeta(int argc, char **argv);
int runSaveAs(int argc, char **argv);
int runRender(int argc, char **argv);
int runPs(int argc, char **argv);
int runText(int argc, char **argv);
int runFonts(int argc, char **argv);
int runExport(int argc, char **argv);
int runView(int argc, char **argv);
int runPrint(int argc, char **argv);
int runPrinters(int argc, char **argv);
int runVersion(int argc, char **argv);

// Prints "usage: ..." and the command's help to out; returns the exit code
// for it (0 on standard output, 2 on standard error).
int commandHelp(const char *name, bool toStderr);
// Refuses the arguments: "tavi NAME: reason" and the usage line; returns 2.
int refuse(const char *name, const std::string &reason);
