// tavi: a small host program that drives the library through its public
// headers only, as any host would.  `tavi --help` lists the commands.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Document.h"
#include "Utf8.h"
#include "tavi.h"

#ifndef TAVI_HOST_VERSION
// The default applies only where the build has not already defined the macro, so a version given
// on the compiler's command line wins.
#define TAVI_HOST_VERSION "0.1.0"
#endif

namespace {

// The one table behind dispatch and help. Each row holds the command's name, its usage line, its
// help text, whether it opens a document, and the function that runs it. main picks the function
// by name, usage() prints the usage lines in this order, and commandHelp() adds the password
// options to rows marked true. The names passed to parseCommand(), refuse() and commandHelp() must
// be spelled as they are here. Each help text ends with a newline, because commandHelp() prints
// its next line straight after it.
const Command kCommands[] = {
    {"info", "tavi info FILE [--pages]",
     "Prints the page count, PDF version, encryption, permissions and the information\n"
     "entries of a document.\n"
     "  --pages        also print each page's size in points and its label\n",
     true, runInfo},
    {"outline", "tavi outline FILE",
     "Prints the titles of the document's outline, indented by level.\n", true, runOutline},
    {"meta", "tavi meta FILE", "Prints the document's metadata stream.\n", true, runMeta},
    {"saveas", "tavi saveas FILE OUT",
     "Writes a copy of the document's bytes, from its %PDF- header on, to OUT.\n", true, runSaveAs},
    {"render", "tavi render FILE OUT [--pages RANGE] [--dpi N] [--rotate R] [--format F]",
     "Renders pages and writes each to an image file.  With more than one page OUT\n"
     "holds %d (or %0Nd, e.g. %03d) for the page number.  \"tavi render FILE PAGE OUT\"\n"
     "renders one page.\n"
     "  --pages RANGE  pages such as \"1-5,8\", \"3-\" or \"all\" (default 1)\n"
     "  --dpi N        resolution, 72 by default\n"
     "  --rotate R     degrees added to the page's own rotation: 0, 90, 180 or 270\n"
     "  --format F     png, bmp, ppm or pam; by default OUT's extension says which\n"
     "                 (\"-\" writes to standard output, PNG unless --format says)\n",
     true, runRender},
    {"ps", "tavi ps FILE OUT [--level L] [--eps] [--first N] [--last N]",
     "Writes the pages (default: all) as a PostScript document, or one page as\n"
     "Encapsulated PostScript.\n"
     "  --level L      1, 1sep, 2 (default), 2sep, 3 or 3sep\n"
     "  --eps          Encapsulated PostScript of one page\n"
     "  --first N      the first page, 1 by default\n"
     "  --last N       the last page, the document's last by default\n",
     true, runPs},
    {"text", "tavi text FILE [FIRST [LAST]] [--pages RANGE] [-o OUT]",
     "Writes the text of the pages (default: all) in content order as UTF-8 with LF\n"
     "line ends, a form feed after each page.\n"
     "  --pages RANGE  pages such as \"1-5,8\" or \"all\", in place of FIRST and LAST\n"
     "  -o OUT         write to OUT instead of standard output (\"-\")\n",
     true, runText},
    {"export", "tavi export FILE OUT --format text|bmp|xml [--first N] [--last N]",
     "Exports the pages (default: all) to OUT: text writes one text file in content\n"
     "order with a form feed after each page; bmp writes one 24-bit BMP per page,\n"
     "OUT without its extension followed by _N.bmp, at the Bmp.DPI resolution; xml\n"
     "writes one XML document of the pages' text, fonts and, by the Xml settings,\n"
     "characters, paths and images (images and font programs go into the folder\n"
     "ElementsOf.NAME beside OUT).\n"
     "  --format F     text, bmp or xml\n"
     "  --first N      the first page, 1 by default\n"
     "  --last N       the last page, the last one by default\n",
     true, runExport},
    {"fonts", "tavi fonts FILE [--first N] [--last N]",
     "Lists each distinct font of the pages (default: all) once, one line per font:\n"
     "name (without subset tag), type, embedded or not-embedded, subset or -, and the\n"
     "substitute font that stands in for a font that is not embedded, or -; tab-separated.\n"
     "  --first N      the first page, 1 by default\n"
     "  --last N       the last page, the last one by default\n",
     true, runFonts},
    {"view",
     "tavi view FILE [--snapshot OUT] [--size WxH] [--page N] [--zoom Z] [--layout L] [--find T]",
     "Shows the document in a viewer window as a host would.  On the display that\n"
     "DISPLAY names the window stays open until it is closed: the arrow keys, Home,\n"
     "End and the wheel scroll, Page Down and Page Up turn pages, Ctrl with + or -\n"
     "zooms, Ctrl+A selects all, Ctrl+C copies, Ctrl+F finds and F3 finds again;\n"
     "F11 shows the pages over the whole screen until F11 or Escape.\n"
     "With --snapshot it lets the window paint once and writes the window (frame and\n"
     "scroll bars included) to OUT as an image.\n"
     "  --size WxH     the window's size, 800x1000 by default\n"
     "  --page N       the page shown, 1 by default\n"
     "  --zoom Z       Z percent, or width or page to fit them (width by default)\n"
     "  --layout L     single (default), continuous, two or two-continuous\n"
     "  --find T       with --snapshot: searches for the text T from the page shown,\n"
     "                 shows the first hit selected and prints its page or \"not found\"\n",
     true, runView},
    {"print",
     "tavi print FILE [--printer NAME] [--pages N-M] [--nup RxC] [--booklet] [--landscape] "
     "[--postscript|--bitmap] [--output OUT]",
     "Prints pages (default: all) at once, one page a sheet, scaled to the paper and\n"
     "turned to its orientation; or several pages a sheet, or a booklet, as the\n"
     "viewer's Print dialog lays them out.  Says where the job went: the files a\n"
     "file printer wrote (\"written to ...\"), or the job number of a print queue.\n"
     "  --printer NAME the printer (\"tavi printers\" lists them); the default printer\n"
     "                 by default\n"
     "  --pages N-M    the first and last page, or one page N\n"
     "  --nup RxC      R rows and C columns of pages a sheet (1 to 64 each)\n"
     "  --booklet      a booklet: two pages a side, in folding order, bound at the top\n"
     "  --landscape    landscape paper (one page a sheet only)\n"
     "  --postscript   PostScript where the printer takes it (the default)\n"
     "  --bitmap       pages as bitmaps at 300 dpi\n"
     "  --output OUT   print to the file OUT, as the Print dialog's \"Print to file\"\n"
     "                 does (bitmap sheets OUT-1.png, OUT-2.png ...); a printer whose\n"
     "                 port is FILE: needs it\n",
     true, runPrint},
    {"printers", "tavi printers",
     "Lists the printers: name, port, driver, resolution, paper size and whether it\n"
     "is the default, tab-separated.  File printers come from the INI file that\n"
     "TAVI_PRINTERS names; the print system's queues follow.\n"
     "Each [NAME] section of that file is a file printer, with the keys:\n"
     "  port=DIR        the folder each job is written to, as jobN.ps or jobN-1.png,\n"
     "                  jobN-2.png ... with the first N no earlier job took (nothing\n"
     "                  is overwritten); port=FILE: (the default) prints only to a\n"
     "                  file named for the job (tavi print --output)\n"
     "  postscript=1    takes PostScript (0, the default: bitmap sheets)\n"
     "  dpi=N           the resolution, 10 to 2400 (300 by default); dpix=N and\n"
     "                  dpiy=N set it across and down\n"
     "  paper=WxH       the paper in points, 36 to 14400 each (612x792, Letter)\n"
     "  printable=L,T,R,B  the printable area in points from the paper's top-left\n"
     "                  corner (the whole paper by default)\n"
     "  orientation=N   1 portrait (default), 2 landscape\n"
     "  duplex=N        1 one-sided (default), 2 long edge, 3 short edge\n"
     "  stretchblt=0    the printer cannot stretch bitmaps (1 by default)\n"
     "  default=1       the default printer\n",
     false, runPrinters},
    {"version", "tavi version", "Prints the program's and the library's version.\n", false,
     runVersion},
};

// Compares whole names, case included, so "Info" does not find "info". The result points into the
// static table and is never freed. Null means the name is unknown: main tests for that, while
// commandHelp() and refuse() use the result at once and so need a name from the table.
const Command *findCommand(const char *name) {
  for (const Command &c : kCommands)
    if (!strcmp(name, c.name)) return &c;
  return nullptr;
}

// The stream also settles the exit status: help that was asked for goes to stdout and gives 0,
// while a wrong call goes to stderr and gives 2.
int usage(FILE *out) {
  fprintf(out,
          "usage: tavi COMMAND ARGS...   (tavi COMMAND --help for more)\n"
          "       tavi --version\n"
          "commands:\n");
  for (const Command &c : kCommands) fprintf(out, "  %s\n", c.usage);
  fprintf(out,
          "Commands that open a document take --password PW (or --user PW, --owner PW).\n"
          "Options take their value as \"--opt value\" or \"--opt=value\".\n");
  return out == stdout ? 0 : 2;
}

// The library's version, read from the name of the file it was loaded from
// (libtavi.so.MAJOR.MINOR.PATCH).
std::string libraryVersion() {
  Dl_info info;
  // dladdr finds the loaded object that contains the address of TVD_Open and gives the name it was
  // loaded under.
  if (!dladdr(reinterpret_cast<void *>(&TVD_Open), &info) || !info.dli_fname) return "unknown";
  char real[PATH_MAX];
  // The loaded name is often a symbolic link with a shorter version, so the link is resolved to
  // reach the file whose name has all the numbers. realpath needs a buffer of PATH_MAX bytes.
  if (!realpath(info.dli_fname, real)) return "unknown";
  const char *so = strstr(real, ".so.");
  // Skips the four characters of ".so.", so "libtavi.so.1.2.3" gives "1.2.3". A file named plainly
  // "libtavi.so" has no such part and gives "unknown".
  return so ? std::string(so + 4) : "unknown";
}

// Latin-1 bytes (the information texts) as UTF-8.
std::string latin1ToUtf8(const char *s) {
  std::string out;
  // A Latin-1 byte has the same value as its Unicode code point, so it can be passed on as it is.
  // The unsigned pointer matters: through a signed char, 0xE9 would arrive as a negative number
  // instead of 233.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
    appendUtf8(out, *p);
  return out;
}

// Turns the TVD_ENC_ bits into one phrase. AES is tested before the key length, so 0x220 gives
// "AES 128-bit"; 0x110 gives "RC4 40-bit" and 0x210 gives "RC4 128-bit".
std::string encryptionText(int flags) {
  if (flags == 0) return "no";
  if (flags & TVD_ENC_AES128) return "AES 128-bit";
  return (flags & TVD_ENC_KEY_40) ? "RC4 40-bit" : "RC4 128-bit";
}

// Lists the granted rights in the order of the table below, not of the bit values. For example
// 0x814 has the print, copy and low-quality bits and gives "print (low quality), copy"; 0 gives
// "none".
std::string permissionText(int flags) {
  struct Right {
    int bit;
    const char *name;
  };
  static const Right rights[] = {
      {TVD_PERM_PRINT, "print"},       {TVD_PERM_CHANGE, "change"},
      {TVD_PERM_COPY, "copy"},         {TVD_PERM_NOTES, "notes"},
      {TVD_PERM_FILL_FORMS, "forms"},  {TVD_PERM_ACCESSIBILITY, "accessibility"},
      {TVD_PERM_ASSEMBLE, "assemble"},
  };
  std::string text;
  for (const Right &r : rights) {
    if (!(flags & r.bit)) continue;
    if (!text.empty()) text += ", ";
    text += r.name;
    // Low quality only qualifies printing and is no right of its own, so it has no row in the
    // table and is ignored when the print bit is clear.
    if (r.bit == TVD_PERM_PRINT && (flags & TVD_PERM_PRINT_LOW_QUALITY)) text += " (low quality)";
  }
  return text.empty() ? "none" : text;
}

// Parses a document command's arguments with operands FILE [...]; exits
// through *status when the arguments are refused or help was asked for.
bool parseCommand(const char *name, int argc, char **argv, const std::vector<OptionSpec> &specs,
                  size_t operands, Args *args, int *status) {
  if (!args->parse(argc, argv, specs, true)) {
    *status = refuse(name, args->error());
    return false;
  }
  // Help is handled before the operands are counted, so "tavi info --help" works without a FILE.
  if (args->help()) {
    *status = commandHelp(name, false);
    return false;
  }
  // The count must match exactly: "tavi saveas a.pdf" is refused with "expected 2 arguments".
  if (args->operands().size() != operands) {
    *status = refuse(
        name, "expected " + std::to_string(operands) + " argument" + (operands == 1 ? "" : "s"));
    return false;
  }
  // *status is not written on this path; callers leave it uninitialised and read it only after a
  // false result.
  return true;
}

// Called by TVD_GetOutline for an outline item while the document is still open. It returns 1
// because 0 would stop the walk of the item's siblings.
int __stdcall printOutlineItem(const uint16_t *title, int level, AnnotLinkAction *, int, void *) {
  // Counts UTF-16 units up to the terminating zero, since the conversion takes a length; a
  // surrogate pair counts as two.
  size_t n = 0;
  while (title[n]) ++n;
  // The field width makes the indent: level 0 starts at the margin and level 2 after four spaces.
  printf("%*s%s\n", 2 * level, "", utf16ToUtf8(title, n).c_str());
  return 1;
}

}  // namespace

// Prints the full help of one command and returns the exit status to pass on: 0 on stdout, 2 on
// stderr. The name must be in kCommands, as the row is used without a test.
int commandHelp(const char *name, bool toStderr) {
  const Command *c = findCommand(name);
  FILE *out = toStderr ? stderr : stdout;
  fprintf(out, "usage: %s\n%s", c->usage, c->help);
  if (c->opensDocument) fputs(kPasswordHelp, out);
  fputs("  --help         show this help\n", out);
  return toStderr ? 2 : 0;
}

// Reports a wrong call and returns 2, so a caller can write "return refuse(...)". Status 2 thus
// stands for bad arguments, while the commands here return 1 when the document does not open or a
// copy is not written. The name must be in kCommands.
int refuse(const char *name, const std::string &reason) {
  fprintf(stderr, "tavi %s: %s\nusage: %s   (tavi %s --help for more)\n", name, reason.c_str(),
          findCommand(name)->usage, name);
  return 2;
}

int runInfo(int argc, char **argv) {
  Args args;
  int status;
  if (!parseCommand("info", argc, argv, {{"--pages", false}}, 1, &args, &status)) return status;
  TVD_HANDLE doc = openDocument(args.operands()[0], args);
  if (!doc) return 1;
  int pages = TVD_GetPageCount(doc);
  printf("Pages: %d\n", pages);
  printf("Version: %.1f\n", TVD_GetVersion(doc));
  printf("Encrypted: %s\n", encryptionText(TVD_GetEncFlags(doc)).c_str());
  printf("Permissions: %s\n", permissionText(TVD_GetPermFlags(doc)).c_str());
  // The order must follow the TVD_INFO_ slot numbers, because the loop below pairs names and slots
  // by index: slot 3, TVD_INFO_PRODUCER, is "Producer".
  static const char *const names[TVD_INFO_SLOTS] = {
      "Title", "Subject", "Keywords", "Producer", "Author", "CreationDate", "Creator", "ModDate"};
  // TVD_GetInfo is not told a size, so the buffer must have all 8 x 1024 = 8192 bytes. The vector
  // starts zeroed, so a slot left unwritten reads as empty.
  std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE);
  if (TVD_GetInfo(doc, info.data())) {
    for (int i = 0; i < TVD_INFO_SLOTS; ++i) {
      // Slots have a fixed width, so the author, slot 4, starts at byte 4096 however short the
      // earlier texts are.
      const char *text = info.data() + i * TVD_INFO_SLOT_SIZE;
      if (*text) printf("%s: %s\n", names[i], latin1ToUtf8(text).c_str());
    }
  }
  if (args.has("--pages")) {
    for (int p = 1; p <= pages; ++p) {
      // The call's result is not tested; starting from zero keeps the printed numbers defined if
      // it leaves the record alone.
      TVD_SIZE size = {0, 0};
      // At 72 DPI one pixel is one point, so the pixel record can be printed as points: a Letter
      // page gives 612 x 792.
      TVD_GetPageSizeEx(doc, p, 72.0f, &size);
      char label[1024];
      printf("Page %d: %d x %d pt", p, size.cx, size.cy);
      // The label buffer is not initialised, so it is read only after a positive result; otherwise
      // the line ends after the size.
      if (TVD_GetPageLabel(doc, p, label, sizeof(label)) > 0)
        printf(", label %s", latin1ToUtf8(label).c_str());
      printf("\n");
    }
  }
  TVD_Close(doc);
  return 0;
}

int runOutline(int argc, char **argv) {
  Args args;
  int status;
  if (!parseCommand("outline", argc, argv, {}, 1, &args, &status)) return status;
  TVD_HANDLE doc = openDocument(args.operands()[0], args);
  if (!doc) return 1;
  // The titles are printed during this call, by the callback, so the document is closed only
  // afterwards. The result is not looked at, and the command returns 0 either way.
  TVD_GetOutline(doc, printOutlineItem, nullptr);
  TVD_Close(doc);
  return 0;
}

int runMeta(int argc, char **argv) {
  Args args;
  int status;
  if (!parseCommand("meta", argc, argv, {}, 1, &args, &status)) return status;
  TVD_HANDLE doc = openDocument(args.operands()[0], args);
  if (!doc) return 1;
  // Asks for the size with no buffer first; the second call below then fills a buffer of just that
  // size.
  int needed = TVD_GetMetaData(doc, nullptr, 0);
  // A size of 0 or 1, or a negative one, counts as no metadata. That is reported on stderr, but
  // the exit status stays 0.
  if (needed <= 1) {
    fprintf(stderr, "tavi: %s has no metadata stream\n", args.operands()[0].c_str());
  } else {
    std::vector<char> buf(static_cast<size_t>(needed));
    int n = TVD_GetMetaData(doc, buf.data(), needed);
    // fwrite goes by the count from the second call, so a zero byte inside the stream does not cut
    // the output short as a %s would.
    fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
    // Ends the output with a newline without doubling one that is already there. The test of n
    // comes first so that the index n - 1 is never taken from an empty result.
    if (n > 0 && buf[static_cast<size_t>(n) - 1] != '\n') fputc('\n', stdout);
  }
  TVD_Close(doc);
  return 0;
}

int runSaveAs(int argc, char **argv) {
  Args args;
  int status;
  if (!parseCommand("saveas", argc, argv, {}, 2, &args, &status)) return status;
  TVD_HANDLE doc = openDocument(args.operands()[0], args);
  if (!doc) return 1;
  // The result is kept so that the document is closed on both paths before a failure is reported.
  int ok = TVD_SaveAs(doc, args.operands()[1].c_str());
  TVD_Close(doc);
  if (!ok) {
    fprintf(stderr, "tavi: could not write %s\n", args.operands()[1].c_str());
    return 1;
  }
  return 0;
}

// Parses its arguments itself, since parseCommand() is for commands with a document operand. main
// also calls it with a count of 0 and a null argv for "--version", so argv must not be read
// without regard to argc.
int runVersion(int argc, char **argv) {
  Args args;
  if (!args.parse(argc, argv, {}, false)) return refuse("version", args.error());
  if (args.help()) return commandHelp("version", false);
  if (!args.operands().empty()) return refuse("version", "takes no arguments");
  printf("tavi %s (library %s)\n", TAVI_HOST_VERSION, libraryVersion().c_str());
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return usage(stderr);
  // These spellings are tested before the table is searched, because "help" is not a command in
  // it.
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "help"))
    return usage(stdout);
  // Passes no arguments on, so whatever follows "--version" is ignored, whereas "tavi version
  // extra" is refused.
  if (!strcmp(argv[1], "--version")) return runVersion(0, nullptr);
  const Command *cmd = findCommand(argv[1]);
  if (!cmd) {
    fprintf(stderr, "tavi: unknown command '%s'\n", argv[1]);
    return usage(stderr);
  }
  // Drops the program's and the command's names: "tavi saveas a.pdf b.pdf" has argc 4, and
  // runSaveAs gets 2 arguments starting at a.pdf. The command's result becomes the exit status.
  return cmd->run(argc - 2, argv + 2);
}
