// tavi: a small host program that drives the library through include/tavi.h
// only, as any host would.
//
//   tavi info FILE [--pages] [--user PW] [--owner PW]
//   tavi outline FILE [--user PW] [--owner PW]
//   tavi meta FILE [--user PW] [--owner PW]
//   tavi saveas FILE OUT [--user PW] [--owner PW]
//   tavi render FILE PAGE OUT [--dpi N] [--rotate R] [--user PW] [--owner PW]
//   tavi view FILE --snapshot OUT [--size WxH] [--page N] [--zoom Z|width|page] [--layout L]
//   tavi version
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageImage.h"
#include "Utf8.h"
#include "tavi.h"

namespace {

struct Options {
  std::vector<std::string> args;  // the operands
  const char *user = nullptr;
  const char *owner = nullptr;
  bool pages = false;
  bool help = false;
  double dpi = 72;
  int rotate = 0;
};

struct Command {
  const char *name;
  const char *usage;
  const char *summary;
  int operands;
  bool takesPages;
  int (*run)(const Options &);
};

const char kPasswordOptions[] =
    "  --user PW    the user password of an encrypted document\n"
    "  --owner PW   the owner password of an encrypted document\n"
    "  --help       show this help\n";

// Latin-1 bytes (the information texts) as UTF-8.
std::string latin1ToUtf8(const char *s) {
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
    appendUtf8(out, *p);
  return out;
}

// A zero-terminated UTF-16 title as UTF-8.
std::string titleToUtf8(const uint16_t *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return utf16ToUtf8(s, n);
}

// Opens the document, or says why not.
TVD_HANDLE openDocument(const Options &o) {
  const char *file = o.args[0].c_str();
  if (strncmp(file, "http://", 7) != 0) {
    FILE *f = fopen(file, "rb");
    if (!f) {
      fprintf(stderr, "tavi: %s: %s\n", file, strerror(errno));
      return 0;
    }
    fclose(f);
  }
  TVD_HANDLE doc = TVD_Open(file, o.user, o.owner);
  if (doc) return doc;
  if (TVD_GetLastError() == TVD_ERR_NOT_AUTHORIZED)
    fprintf(stderr, "tavi: %s: password not accepted (the document is encrypted)\n", file);
  else
    fprintf(stderr, "tavi: %s: not a PDF, or damaged beyond repair\n", file);
  return 0;
}

std::string encryptionText(int flags) {
  if (flags == 0) return "no";
  if (flags & TVD_ENC_AES128) return "AES 128-bit";
  return (flags & TVD_ENC_KEY_40) ? "RC4 40-bit" : "RC4 128-bit";
}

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
    if (r.bit == TVD_PERM_PRINT && (flags & TVD_PERM_PRINT_LOW_QUALITY)) text += " (low quality)";
  }
  return text.empty() ? "none" : text;
}

int runInfo(const Options &o) {
  TVD_HANDLE doc = openDocument(o);
  if (!doc) return 1;
  int pages = TVD_GetPageCount(doc);
  printf("Pages: %d\n", pages);
  printf("Version: %.1f\n", TVD_GetVersion(doc));
  printf("Encrypted: %s\n", encryptionText(TVD_GetEncFlags(doc)).c_str());
  printf("Permissions: %s\n", permissionText(TVD_GetPermFlags(doc)).c_str());
  static const char *const names[TVD_INFO_SLOTS] = {
      "Title", "Subject", "Keywords", "Producer", "Author", "CreationDate", "Creator", "ModDate"};
  std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE);
  if (TVD_GetInfo(doc, info.data())) {
    for (int i = 0; i < TVD_INFO_SLOTS; ++i) {
      const char *text = info.data() + i * TVD_INFO_SLOT_SIZE;
      if (*text) printf("%s: %s\n", names[i], latin1ToUtf8(text).c_str());
    }
  }
  if (o.pages) {
    for (int p = 1; p <= pages; ++p) {
      TVD_SIZE size = {0, 0};
      TVD_GetPageSizeEx(doc, p, 72.0f, &size);
      char label[1024];
      printf("Page %d: %d x %d pt", p, size.cx, size.cy);
      if (TVD_GetPageLabel(doc, p, label, sizeof(label)) > 0)
        printf(", label %s", latin1ToUtf8(label).c_str());
      printf("\n");
    }
  }
  TVD_Close(doc);
  return 0;
}

int __stdcall printOutlineItem(const uint16_t *title, int level, AnnotLinkAction *, int, void *) {
  printf("%*s%s\n", 2 * level, "", titleToUtf8(title).c_str());
  return 1;
}

int runOutline(const Options &o) {
  TVD_HANDLE doc = openDocument(o);
  if (!doc) return 1;
  TVD_GetOutline(doc, printOutlineItem, nullptr);
  TVD_Close(doc);
  return 0;
}

int runMeta(const Options &o) {
  TVD_HANDLE doc = openDocument(o);
  if (!doc) return 1;
  int needed = TVD_GetMetaData(doc, nullptr, 0);
  if (needed <= 1) {
    fprintf(stderr, "tavi: %s has no metadata stream\n", o.args[0].c_str());
  } else {
    std::vector<char> buf(static_cast<size_t>(needed));
    int n = TVD_GetMetaData(doc, buf.data(), needed);
    fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
    if (n > 0 && buf[static_cast<size_t>(n) - 1] != '\n') fputc('\n', stdout);
  }
  TVD_Close(doc);
  return 0;
}

int runSaveAs(const Options &o) {
  TVD_HANDLE doc = openDocument(o);
  if (!doc) return 1;
  int ok = TVD_SaveAs(doc, o.args[1].c_str());
  TVD_Close(doc);
  if (!ok) {
    fprintf(stderr, "tavi: could not write %s\n", o.args[1].c_str());
    return 1;
  }
  return 0;
}

int runRender(const Options &o) {
  char *end = nullptr;
  long page = strtol(o.args[1].c_str(), &end, 10);
  if (!*o.args[1].c_str() || *end) {
    fprintf(stderr, "tavi: PAGE must be a number\n");
    return 2;
  }
  TVD_HANDLE doc = openDocument(o);
  if (!doc) return 1;
  HBITMAP bm = TVD_GetPageBitmap(doc, nullptr, (int)page, o.rotate, (float)o.dpi);
  int rc = 0;
  if (!bm) {
    fprintf(stderr, "tavi: could not render page %ld (error %u)\n", page, TVD_GetLastError());
    rc = 1;
  } else {
    std::string error;
    if (!writePageImage(bm, o.args[2], &error)) {
      fprintf(stderr, "tavi: %s\n", error.c_str());
      rc = 1;
    }
    TVD_ReleasePageBitmap(bm);
  }
  TVD_Close(doc);
  return rc;
}

int runVersion(const Options &) {
  printf("tavi 0.1\n");
  return 0;
}

const Command commands[] = {
    {"info", "tavi info FILE [--pages] [--user PW] [--owner PW]",
     "Prints the page count, PDF version, encryption, permissions and the information\n"
     "entries of a document.\n"
     "  --pages      also print each page's size in points and its label\n",
     1, true, runInfo},
    {"outline", "tavi outline FILE [--user PW] [--owner PW]",
     "Prints the titles of the document's outline, indented by level.\n", 1, false, runOutline},
    {"meta", "tavi meta FILE [--user PW] [--owner PW]", "Prints the document's metadata stream.\n",
     1, false, runMeta},
    {"saveas", "tavi saveas FILE OUT [--user PW] [--owner PW]",
     "Writes a copy of the document's bytes, from its %PDF- header on, to OUT.\n", 2, false,
     runSaveAs},
    {"render", "tavi render FILE PAGE OUT [--dpi N] [--rotate R] [--user PW] [--owner PW]",
     "Renders a page (from 1) and writes it to OUT as PNG (\".png\") or else as BMP.\n"
     "  --dpi N      resolution, 72 by default\n"
     "  --rotate R   degrees added to the page's own rotation (0, 90, 180, 270)\n",
     3, false, runRender},
    {"version", "tavi version", "Prints the program's version.\n", 0, false, runVersion},
};

int usage(FILE *out) {
  fprintf(out, "usage: tavi COMMAND ARGS...   (tavi COMMAND --help for more)\ncommands:\n");
  for (const Command &c : commands) fprintf(out, "  %s\n", c.usage);
  fprintf(out, "  tavi view FILE --snapshot OUT [--size WxH] [--page N] [--zoom Z|width|page] ...\n");
  return out == stdout ? 0 : 2;
}

int commandHelp(const Command &c, FILE *out) {
  fprintf(out, "usage: %s\n%s", c.usage, c.summary);
  if (c.operands > 0) fputs(kPasswordOptions, out);
  return out == stdout ? 0 : 2;
}

}  // namespace

int runTextCommand(int argc, char **argv);  // TextCommand.cc
int runViewCommand(int argc, char **argv);  // ViewCommand.cc

int main(int argc, char **argv) {
  if (argc >= 2 && !strcmp(argv[1], "text")) return runTextCommand(argc - 2, argv + 2);
  if (argc >= 2 && !strcmp(argv[1], "view")) return runViewCommand(argc - 2, argv + 2);
  if (argc < 2) return usage(stderr);
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "help"))
    return usage(stdout);
  const Command *cmd = nullptr;
  for (const Command &c : commands)
    if (!strcmp(argv[1], c.name)) cmd = &c;
  if (!cmd) {
    fprintf(stderr, "tavi: unknown command '%s'\n", argv[1]);
    return usage(stderr);
  }
  Options o;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if ((a == "--user" || a == "--owner") && cmd->operands > 0) {
      if (i + 1 >= argc) {
        fprintf(stderr, "tavi: %s needs a value\n", a.c_str());
        return commandHelp(*cmd, stderr);
      }
      (a == "--user" ? o.user : o.owner) = argv[++i];
    } else if ((a == "--dpi" || a == "--rotate") && cmd->run == runRender) {
      char *end = nullptr;
      double v = i + 1 < argc ? strtod(argv[i + 1], &end) : 0;
      if (i + 1 >= argc || end == argv[i + 1] || *end || !(v > 0 || a == "--rotate") || v > 10000 ||
          v < -10000) {
        fprintf(stderr, "tavi: %s needs a number\n", a.c_str());
        return commandHelp(*cmd, stderr);
      }
      ++i;
      if (a == "--dpi")
        o.dpi = v;
      else
        o.rotate = (int)v;
    } else if (a == "--pages" && cmd->takesPages) {
      o.pages = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      fprintf(stderr, "tavi: unknown option '%s'\n", a.c_str());
      return commandHelp(*cmd, stderr);
    } else {
      o.args.push_back(a);
    }
  }
  if (o.help) return commandHelp(*cmd, stdout);
  if (static_cast<int>(o.args.size()) != cmd->operands) {
    fprintf(stderr, "tavi %s: expected %d argument%s\n", cmd->name, cmd->operands,
            cmd->operands == 1 ? "" : "s");
    return commandHelp(*cmd, stderr);
  }
  return cmd->run(o);
}
