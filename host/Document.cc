/*
 * Opens a document for a command and turns each way of failing into one line on standard error. A
 * command first calls parsePageSpan, which needs no document, then openPagedDocument, then
 * checkPageSpan, which needs the page count. A handle returned here belongs to the caller, but
 * when checkPageSpan fails it has already closed it. Argument errors go through refuse, library
 * errors through reportLibraryError or a more exact message chosen in openDocument.
 */
#include "Document.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Commands.h"

// A const array is private to its file by default; the extern declaration in Document.h is what
// lets other files link to it.
const char kPasswordHelp[] =
    "  --password PW  the password of an encrypted document (tried as the user\n"
    "                 password, then as the owner password)\n"
    "  --user PW      the user password\n"
    "  --owner PW     the owner password\n";

namespace {

// Whether the file starts like a PDF: "%PDF-" within its first kilobyte.
// Whether the file's first KB holds "%PDF-".  Only a regular file is read:
// opening a pipe or a device could wait for ever.
bool looksLikePdf(const std::string &file) {
  // Without O_NONBLOCK, opening a pipe that has no writer would block here, before fstat can tell
  // that it is not a regular file.
  int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  char head[1024];
  ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, head, sizeof head) : -1;
  close(fd);
  // A failed read counts as no bytes. Writing the loop test as i + 5 <= n keeps it right for files
  // under five bytes, where n - 5 would wrap round.
  size_t n = got > 0 ? static_cast<size_t>(got) : 0;
  for (size_t i = 0; i + 5 <= n; ++i)
    if (memcmp(head + i, "%PDF-", 5) == 0) return true;
  return false;
}

const char *causeOf(unsigned code) {
  switch (code) {
    case TVD_ERR_OPEN_FAILED:
      return "could not be opened";
    case TVD_ERR_NOT_AUTHORIZED:
      return "wrong password (the document is encrypted)";
    case TVD_ERR_BAD_HANDLE:
    case TVD_ERR_NO_DOCUMENT:
      return "no open document";
    case TVD_ERR_BAD_PAGE:
      return "page out of range";
    case TVD_ERR_COPY_DENIED:
      return "copying not permitted by the document";
    case TVD_ERR_PRINT_DENIED:
      return "printing not permitted by the document";
    case TVD_ERR_EXPORT_FORMAT:
      return "this export format is not available";
    case TVD_ERR_EXPORT_OPEN:
      return "the output could not be created";
    case TVD_ERR_EXPORT_DEVICE1:
    case TVD_ERR_EXPORT_DEVICE2:
      return "the output could not be written";
    case TVD_ERR_INVALID_PARAMETER:
      return "invalid parameter";
    case 8:   // ERROR_NOT_ENOUGH_MEMORY
    case 14:  // ERROR_OUTOFMEMORY
      return "out of memory";
    default:
      return "failed";
  }
}

}  // namespace

void reportLibraryError(const std::string &what, unsigned code) {
  fprintf(stderr, "tavi: %s: %s (error %u)\n", what.c_str(), causeOf(code), code);
}

TVD_HANDLE openDocument(const std::string &file, const Args &args) {
  // The scheme is matched in any case, as the library matches it.
  bool url = file.size() >= 7 && strncasecmp(file.c_str(), "http://", 7) == 0;
  // Stays true for a URL, so that the message about pipes, devices and folders is kept for local
  // paths.
  bool regular = true;
  if (!url) {
    struct stat st;
    // Asking the system first gives its own reason, such as a missing file or a forbidden folder,
    // before the library is tried.
    if (stat(file.c_str(), &st) != 0) {
      fprintf(stderr, "tavi: %s: %s\n", file.c_str(),
              errno == ENOENT ? "not found" : strerror(errno));
      return 0;
    }
    regular = S_ISREG(st.st_mode);
  }
  std::string user = args.value("--user"), owner = args.value("--owner");
  // Null means the option was not given, while "--user=" passes an empty password. The pointers
  // lead into user and owner, which must outlive the TVD_Open calls.
  const char *u = args.has("--user") ? user.c_str() : nullptr;
  const char *o = args.has("--owner") ? owner.c_str() : nullptr;
  TVD_HANDLE doc;
  // --password counts only when neither --user nor --owner is given; with either of them it is
  // ignored.
  if (args.has("--password") && !u && !o) {
    std::string pw = args.value("--password");
    doc = TVD_Open(file.c_str(), pw.c_str(), nullptr);
    // Only a refused password is worth a second try as the owner password; other failures go
    // straight to the report.
    if (!doc && TVD_GetLastError() == TVD_ERR_NOT_AUTHORIZED)
      doc = TVD_Open(file.c_str(), nullptr, pw.c_str());
  } else {
    doc = TVD_Open(file.c_str(), u, o);
  }
  if (doc) return doc;
  unsigned code = TVD_GetLastError();
  if (code == TVD_ERR_OPEN_FAILED && !regular)
    fprintf(stderr, "tavi: %s: not a regular file (a pipe, device or folder) (error %u)\n",
            file.c_str(), code);
  else if (code == TVD_ERR_OPEN_FAILED && !url && !looksLikePdf(file))
    fprintf(stderr, "tavi: %s: not a PDF (error %u)\n", file.c_str(), code);
  else if (code == TVD_ERR_OPEN_FAILED)
    fprintf(stderr, "tavi: %s: %s (error %u)\n", file.c_str(),
            url ? "could not be fetched, or is not a PDF" : "damaged beyond repair", code);
  else
    reportLibraryError(file, code);
  return 0;
}

TVD_HANDLE openPagedDocument(const std::string &file, const Args &args) {
  TVD_HANDLE doc = openDocument(file, args);
  if (doc && TVD_GetPageCount(doc) < 1) {
    fprintf(stderr, "tavi: %s: the document has no pages\n", file.c_str());
    TVD_Close(doc);
    return 0;
  }
  return doc;
}

bool parsePageSpan(const char *command, const Args &args, long *first, long *last, int *status) {
  *first = 1;
  *last = 0;
  if ((args.has("--first") && !parseInt(args.value("--first"), first)) ||
      (args.has("--last") && !parseInt(args.value("--last"), last))) {
    *status = refuse(command, "--first and --last must be page numbers");
    return false;
  }
  return true;
}

bool checkPageSpan(const char *command, const Args &args, TVD_HANDLE doc, long first, long *last,
                   int *status) {
  int count = TVD_GetPageCount(doc);
  if (!args.has("--last")) *last = count;
  // With 10 pages, "--first 8" gives 8 to 10, and "--first 12" fails because last becomes 10. A
  // span that passes lies within an int count, so the callers' casts to int lose nothing.
  if (first < 1 || *last < first || *last > count) {
    TVD_Close(doc);
    *status = refuse(command, "pages must lie within 1-" + std::to_string(count) +
                                  " with --first not after --last");
    return false;
  }
  return true;
}
