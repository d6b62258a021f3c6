// The print spooler over CUPS destinations and file printers (see
// WinSpool.h).  Every job is spooled into files first: a file printer's
// files are its output, a CUPS printer's are sent as one job at EndDoc.
// libcups (and the libraries it needs) is opened on the first call that
// needs the print service, not when the engine loads.
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/spooler/WinSpool.h"
#include "platform/profile/WinProfile.h"
#include "platform/testing/PlatformTesting.h"

namespace {

// What is known of one printer, built afresh by each loadPrinters. A DC keeps its own copy, so
// later changes to the INI file or the print service do not reach it. Sizes describe the upright
// sheet; metricsFor turns them for landscape.
struct PrinterSpec {
  std::string name;
  std::string driver;
  std::string port;  // "FILE:", a folder, or "CUPS:" + the destination
  // Sends a job without an output path through a private spool folder to sendToCups; otherwise
  // port decides where the files go.
  bool cups = false;
  bool postScript = false;
  int dpiX = 300, dpiY = 300;
  double paperWidth = 612, paperHeight = 792;           // points
  double left = 0, top = 0, right = 612, bottom = 792;  // printable area, points
  short orientation = DMORIENT_PORTRAIT;
  short duplex = DMDUP_SIMPLEX;
  short copies = 1;
  bool stretchBlt = true;
  bool isDefault = false;
};

// A failure to be played on one printer. sheet counts from 1 and is ignored for startDoc; restart
// matters only for endPage, where it adds JOB_STATUS_RESTART to the job's record.
struct FailurePlan {
  PrinterFailure kind = PrinterFailure::none;
  int sheet = 0;
  DWORD lastError = 0;
  bool restart = false;
};

// What GetJobA reports. StartDocA adds the record, EndDoc keeps it with status 0 and AbortDoc
// erases it, so an aborted job's id is unknown afterwards.
struct JobRecord {
  std::string printer;
  std::string document;
  DWORD status = 0;
};

// A printer DC and its current document. The states nest: StartDocA sets inDoc, StartPage sets
// inPage inside it, EndPage clears inPage, and EndDoc or AbortDoc clears both through closeJob.
// One object serves several documents in turn, so StartDocA must reset whatever belongs to a
// single document.
struct PrinterJobDC {
  PrinterSpec spec;
  DEVMODEA devMode = {};
  Surface surface;
  bool inDoc = false;
  bool inPage = false;
  bool started = false;  // StartDoc has run: the identity is fixed
  int jobId = 0;
  int pagesStarted = 0;
  // Counts only pages written as PNG, so that the numbers in the file names have no gap where a
  // page was PostScript.
  int sheetsWritten = 0;
  // Set by PostScript sent inside the open page; EndPage then writes no bitmap for that page.
  bool postScriptInPage = false;
  // Set by any accepted packet of the document, also one before the first page. It picks the
  // format that sendToCups announces.
  bool postScriptUsed = false;
  long packets = 0;
  ABORTPROC abortProc = nullptr;
  std::string jobBase;  // path without extension for the job's files
  std::string folder;   // a folder port's job: its name is taken with its first file
  std::string psPath;
  FILE *ps = nullptr;
  std::vector<std::string> files;
  std::string spoolDir;  // CUPS jobs: a private folder removed after submission
};

// Holds only the name. The printer is looked up again at each use, so a handle outlives its
// printer and DocumentPropertiesA then fails with ERROR_INVALID_PRINTER_NAME.
struct PrinterHandle {
  std::string name;
};

// Guards the tables below, nextJobId and the state of the jobs. It is not recursive: an abort
// procedure may call back into these functions, so it is called with the lock released. Printer
// lists are also loaded without it, since that may wait for the print service.
std::mutex spoolLock;
// Allocated once and never freed, like the tables after it, so that a call made during process
// exit, after static destructors have run, still finds it whole.
std::map<HDC, std::unique_ptr<PrinterJobDC>> &printerDCs() {
  static auto *m = new std::map<HDC, std::unique_ptr<PrinterJobDC>>;
  return *m;
}
std::map<std::string, FailurePlan> &failurePlans() {
  static auto *m = new std::map<std::string, FailurePlan>;
  return *m;
}
std::map<DWORD, JobRecord> &jobRecords() {
  static auto *m = new std::map<DWORD, JobRecord>;
  return *m;
}
// The result of each printer's last ended or aborted job: "cups:" and the print service's job
// number, or one file path per line.
std::map<std::string, std::string> &lastOutputs() {
  static auto *m = new std::map<std::string, std::string>;
  return *m;
}
std::set<PrinterHandle *> &printerHandles() {
  static auto *s = new std::set<PrinterHandle *>;
  return *s;
}
// Starts at 1, so that a job id differs from 0. An id is used up even when StartDocA fails after
// taking it. These numbers are separate from those the print service gives.
DWORD nextJobId = 1;
// Asked by DocumentPropertiesA when the mode holds DM_IN_PROMPT. While it is null, a prompt counts
// as accepted with the settings unchanged.
PrinterPropertiesProvider propertiesProvider = nullptr;

std::string iniValue(const char *file, const std::string &section, const char *key,
                     const char *fallback) {
  char buffer[1024];
  // The buffer cuts a value to 1023 characters.
  GetPrivateProfileStringA(section.c_str(), key, fallback, buffer, sizeof buffer, file);
  return buffer;
}

// The file printers of the INI file named by TAVI_PRINTERS.
void loadFilePrinters(std::vector<PrinterSpec> &out) {
  const char *file = getenv("TAVI_PRINTERS");
  if (!file || !*file) return;
  std::vector<char> sections(65536);
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(),
                                     static_cast<DWORD>(sections.size()), file);
  // The names arrive in one block, each with its NUL. Sections "A" and "Bc" give n = 5: names
  // start at 0 and 2, and the loop ends at 5.
  for (DWORD i = 0; i < n && sections[i];) {
    PrinterSpec p;
    p.name = sections.data() + i;
    // Steps on before the check below; otherwise a name that is skipped would be read again
    // without end.
    i += static_cast<DWORD>(p.name.size()) + 1;
    if (p.name.empty() || p.name.size() > 200) continue;
    p.driver = iniValue(file, p.name, "driver", "Tavi File Printer");
    p.port = iniValue(file, p.name, "port", "FILE:");
    p.postScript = GetPrivateProfileIntA(p.name.c_str(), "postscript", 0, file) != 0;
    // "dpi" is only the default for the two axes: dpi=600 with dpiy=1200 gives 600 across and 1200
    // down.
    int dpi = static_cast<int>(GetPrivateProfileIntA(p.name.c_str(), "dpi", 300, file));
    p.dpiX = static_cast<int>(GetPrivateProfileIntA(p.name.c_str(), "dpix", dpi, file));
    p.dpiY = static_cast<int>(GetPrivateProfileIntA(p.name.c_str(), "dpiy", dpi, file));
    // A huge number in the file may turn negative in the cast to int; the clamp brings it back to
    // 10, so later sizes are computed from a positive resolution.
    p.dpiX = std::clamp(p.dpiX, 10, 2400);
    p.dpiY = std::clamp(p.dpiY, 10, 2400);
    double w = 612, h = 792;
    // Width and height are taken together or not at all. A value that does not parse, or a side
    // outside 36 to 14400 points, leaves the 612 x 792 sheet.
    if (sscanf(iniValue(file, p.name, "paper", "612x792").c_str(), "%lfx%lf", &w, &h) == 2 &&
        w >= 36 && h >= 36 && w <= 14400 && h <= 14400) {
      p.paperWidth = w;
      p.paperHeight = h;
    }
    double l, t, r, b;
    // The whole sheet is the printable area unless "printable" gives four numbers that lie inside
    // the paper and span more than a point each way. "18,36,594,756" on 612 x 792 passes; a right
    // edge of 700 drops all four numbers.
    p.left = 0;
    p.top = 0;
    p.right = p.paperWidth;
    p.bottom = p.paperHeight;
    if (sscanf(iniValue(file, p.name, "printable", "").c_str(), "%lf,%lf,%lf,%lf", &l, &t, &r,
               &b) == 4 &&
        l >= 0 && t >= 0 && r > l + 1 && b > t + 1 && r <= p.paperWidth && b <= p.paperHeight) {
      p.left = l;
      p.top = t;
      p.right = r;
      p.bottom = b;
    }
    p.orientation = GetPrivateProfileIntA(p.name.c_str(), "orientation", 1, file) == 2
                        ? DMORIENT_LANDSCAPE
                        : DMORIENT_PORTRAIT;
    // Values outside 1 to 3 fall back to 1, the same range that mergeDevMode accepts.
    int duplex = static_cast<int>(GetPrivateProfileIntA(p.name.c_str(), "duplex", 1, file));
    p.duplex = static_cast<short>(duplex >= 1 && duplex <= 3 ? duplex : 1);
    p.stretchBlt = GetPrivateProfileIntA(p.name.c_str(), "stretchblt", 1, file) != 0;
    p.isDefault = GetPrivateProfileIntA(p.name.c_str(), "default", 0, file) != 0;
    out.push_back(p);
  }
}

// The libcups functions used, looked up once; none when the library cannot
// be opened, and then the print service offers no printers.
struct CupsApi {
  void (*setServer)(const char *server) = nullptr;
  int (*getDests2)(http_t *http, cups_dest_t **dests) = nullptr;
  const char *(*getOption)(const char *name, int count, cups_option_t *options) = nullptr;
  void (*freeDests)(int count, cups_dest_t *dests) = nullptr;
  int (*createJob)(http_t *http, const char *name, const char *title, int count,
                   cups_option_t *options) = nullptr;
  ipp_status_t (*cancelJob2)(http_t *http, const char *name, int job, int purge) = nullptr;
  http_status_t (*startDocument)(http_t *http, const char *name, int job, const char *docname,
                                 const char *format, int last) = nullptr;
  http_status_t (*writeRequestData)(http_t *http, const char *buffer, size_t length) = nullptr;
  ipp_status_t (*finishDocument)(http_t *http, const char *name) = nullptr;
};

// Stores null in *fn when the library lacks the function, so the caller must give up the whole
// table on false.
template <typename F>
bool lookUp(void *lib, const char *name, F *fn) {
  *fn = reinterpret_cast<F>(dlsym(lib, name));
  return *fn != nullptr;
}

// libcups, opened on first use; null when it is missing.
const CupsApi *cupsApi() {
  static CupsApi api;
  static bool ready = false;
  static std::once_flag once;
  // A failed attempt is remembered too: once libcups could not be opened or lacked a function, it
  // is not tried again in this process.
  std::call_once(once, [] {
    void *lib = nullptr;
    for (const char *name : {"libcups.so.2", "libcups.so"}) {
      if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (!lib) return;
    // Filled aside and copied only when complete, so that api never holds some of the functions
    // without the others.
    CupsApi found;
    if (!lookUp(lib, "cupsSetServer", &found.setServer) ||
        !lookUp(lib, "cupsGetDests2", &found.getDests2) ||
        !lookUp(lib, "cupsGetOption", &found.getOption) ||
        !lookUp(lib, "cupsFreeDests", &found.freeDests) ||
        !lookUp(lib, "cupsCreateJob", &found.createJob) ||
        !lookUp(lib, "cupsCancelJob2", &found.cancelJob2) ||
        !lookUp(lib, "cupsStartDocument", &found.startDocument) ||
        !lookUp(lib, "cupsWriteRequestData", &found.writeRequestData) ||
        !lookUp(lib, "cupsFinishDocument", &found.finishDocument)) {
      dlclose(lib);
      return;
    }
    // The library stays open for the life of the process.
    api = found;
    ready = true;
  });
  return ready ? &api : nullptr;
}

// Every destination of the print service that the environment names.
void loadCupsPrinters(std::vector<PrinterSpec> &out) {
  const CupsApi *cups = cupsApi();
  if (!cups) return;
  // Repeated before each use, so that a change of the variable takes effect without a restart.
  cups->setServer(nullptr);  // read CUPS_SERVER again
  cups_dest_t *dests = nullptr;
  int count = cups->getDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t &d = dests[i];
    // An instance is a saved set of options for a queue and carries the queue's name, so keeping
    // it would list the same name twice.
    if (d.instance) continue;
    PrinterSpec p;
    p.name = d.name;
    p.cups = true;
    p.driver = "CUPS";
    p.port = "CUPS:" + p.name;
    p.postScript = true;
    p.isDefault = d.is_default != 0;
    const char *media = cups->getOption("media", d.num_options, d.options);
    // Finds A4 in names such as "iso_a4_210x297mm" as well as "A4". Other media, or none, keep the
    // 612 x 792 default.
    if (media && (strstr(media, "a4") || strstr(media, "A4"))) {
      p.paperWidth = 595;
      p.paperHeight = 842;
    }
    // The defaults fit 612 x 792, so the edges must follow the paper chosen above. The whole sheet
    // counts as printable.
    p.right = p.paperWidth;
    p.bottom = p.paperHeight;
    out.push_back(p);
  }
  cups->freeDests(count, dests);
}

// Reads the INI file and asks the print service on every call, so changes show at once but each
// lookup may be slow.
std::vector<PrinterSpec> loadPrinters() {
  std::vector<PrinterSpec> printers;
  // File printers come first. They therefore win when both sources claim the default or share a
  // name, as findPrinter takes the first match.
  loadFilePrinters(printers);
  loadCupsPrinters(printers);
  // One default at most: the first that says so.
  bool seen = false;
  for (PrinterSpec &p : printers) {
    if (p.isDefault && seen) p.isDefault = false;
    seen = seen || p.isDefault;
  }
  return printers;
}

// The name must match exactly, case included. *out is written only on success.
bool findPrinter(const char *name, PrinterSpec *out) {
  if (!name) return false;
  for (const PrinterSpec &p : loadPrinters()) {
    if (p.name == name) {
      *out = p;
      return true;
    }
  }
  return false;
}

// Describes the printer's own settings; callers lay a program's choices over them with
// mergeDevMode. dmFields marks only the three settings that mergeDevMode reads.
void fillDevMode(const PrinterSpec &p, DEVMODEA *dm) {
  *dm = {};
  // A name longer than the field is cut here, so lookups need the full name from the spec and not
  // this one.
  snprintf(reinterpret_cast<char *>(dm->dmDeviceName), sizeof dm->dmDeviceName, "%s",
           p.name.c_str());
  dm->dmSpecVersion = 0x401;
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmFields = DM_ORIENTATION | DM_COPIES | DM_DUPLEX;
  dm->dmOrientation = p.orientation;
  dm->dmCopies = p.copies;
  dm->dmDuplex = p.duplex;
  // Tenths of a millimetre: the 16-bit fields hold paper up to 3276.7 mm
  // and stop there; the 32-bit fields beside them hold every size.
  const int64_t width = std::llround(p.paperWidth * 254 / 72);
  // For 612 x 792 points this gives 2159 and 2794, that is 215.9 by 279.4 mm.
  const int64_t length = std::llround(p.paperHeight * 254 / 72);
  dm->dmPaperWidth = static_cast<short>(std::min<int64_t>(width, SHRT_MAX));
  dm->dmPaperLength = static_cast<short>(std::min<int64_t>(length, SHRT_MAX));
  dm->dmPelsWidth = static_cast<DWORD>(width);
  dm->dmPelsHeight = static_cast<DWORD>(length);
  dm->dmPrintQuality = static_cast<short>(p.dpiX);
  dm->dmYResolution = static_cast<short>(p.dpiY);
}

// The marked fields of the input over the DEVMODE.
void mergeDevMode(DEVMODEA *dm, const DEVMODEA *in) {
  if (!in) return;
  // A marked field with a value out of range is passed over without an error, and the setting
  // already in dm stays. Unmarked fields are never read.
  if ((in->dmFields & DM_ORIENTATION) &&
      (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
    dm->dmOrientation = in->dmOrientation;
  if ((in->dmFields & DM_COPIES) && in->dmCopies >= 1) dm->dmCopies = in->dmCopies;
  if ((in->dmFields & DM_DUPLEX) && in->dmDuplex >= 1 && in->dmDuplex <= 3)
    dm->dmDuplex = in->dmDuplex;
}

// Turns points into device pixels for the chosen orientation. CreateDCA and ResetDCA size the
// surface from the paper, not the printable area, so the margins are part of each sheet.
PrinterMetrics metricsFor(const PrinterSpec &p, const DEVMODEA &dm) {
  PrinterMetrics m;
  m.dpiX = p.dpiX;
  m.dpiY = p.dpiY;
  auto px = [](double points, int dpi) { return static_cast<int>(points * dpi / 72 + 0.5); };
  double w = p.paperWidth, h = p.paperHeight, l = p.left, t = p.top, r = p.right, b = p.bottom;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
    // The paper turned a quarter: its left margin was the bottom one.
    double nl = h - b, nt = l, nr = h - t, nb = r;
    std::swap(w, h);
    l = nl;
    t = nt;
    r = nr;
    b = nb;
  }
  m.paperWidth = px(w, p.dpiX);
  m.paperHeight = px(h, p.dpiY);
  m.offsetX = px(l, p.dpiX);
  m.offsetY = px(t, p.dpiY);
  // Subtracting rounded edges keeps the right edge where px puts it. At 300 dpi, 36 to 756 points
  // gives 3150 - 150 = 3000. At a low resolution a narrow area can round to nothing, hence the
  // minimum of 1.
  m.printWidth = std::max(1, px(r, p.dpiX) - m.offsetX);
  m.printHeight = std::max(1, px(b, p.dpiY) - m.offsetY);
  m.stretchBlt = p.stretchBlt;
  return m;
}

// Call with spoolLock held. The map owns the job, so the pointer dies when
// platformPrinterDCDeleted erases the entry. Null means that dc is no printer DC.
PrinterJobDC *jobOf(HDC dc) {
  auto it = printerDCs().find(dc);
  return it == printerDCs().end() ? nullptr : it->second.get();
}

// A file made for writing that did not exist before; null when the name is
// taken (errno EEXIST) or it cannot be made.
FILE *createNewFile(const std::string &path) {
  // O_EXCL makes the check and the creation one step, so two processes cannot both get the same
  // name.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}

bool exists(const std::string &path) {
  struct stat st;
  // lstat does not follow links, so a dangling link also counts as a name in use.
  return lstat(path.c_str(), &st) == 0;
}

// Opens the job's next file, base + suffix.  A job on a folder port takes
// its name with its first file: the first "jobN" whose PostScript file and
// first sheet are both free, made with exclusive creation, so that no
// earlier job's output (of this process or another) is ever replaced.  A
// file the user named is written as named.
FILE *openJobFile(PrinterJobDC &job, const std::string &suffix, std::string *path) {
  // An empty folder means a path named by the user or a private spool folder; there an existing
  // file is overwritten.
  if (job.folder.empty()) {
    *path = job.jobBase + suffix;
    return fopen(path->c_str(), "wb");
  }
  // The job has its number already. A later file must join it under the same base, so a name taken
  // in the meantime is a failure and not a reason to search on.
  if (!job.jobBase.empty()) {
    *path = job.jobBase + suffix;
    return createNewFile(*path);
  }
  for (long n = 1; n <= 10000000; ++n) {
    const std::string base = job.folder + "/job" + std::to_string(n);
    // Both names are checked because the job may later write the other kind of file under this
    // base. With job1.ps and job2-1.png present, the job becomes job3.
    if (exists(base + ".ps") || exists(base + "-1.png")) continue;
    *path = base + suffix;
    if (FILE *f = createNewFile(*path)) {
      job.jobBase = base;
      return f;
    }
    // EEXIST means that another job took the name after the check, so the next number is tried.
    // Any other error, such as a missing folder, would repeat for every number.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// Takes over f and closes it whatever happens; a null f counts as a failed write, so callers can
// pass on the result of openJobFile unchecked.
bool writePng(FILE *f, const Surface &surface) {
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // Built before setjmp: libpng reports errors by a long jump back there, which runs no
  // destructors, so no object that needs one may be created after it.
  std::vector<png_byte> row(static_cast<size_t>(surface.width()) * 3);
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, surface.width(), surface.height(), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.height(); ++y) {
      const uint32_t *src = surface.row(y);
      for (int x = 0; x < surface.width(); ++x) {
        // A pixel is 0xRRGGBB in a 32-bit word: 0x102030 becomes the bytes 0x10, 0x20, 0x30. The
        // top byte is dropped.
        row[x * 3] = static_cast<png_byte>(src[x] >> 16);
        row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
        row[x * 3 + 2] = static_cast<png_byte>(src[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    // Reached only when no libpng call has jumped, so ok stays false after an error at any row.
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // fclose writes the last buffered bytes, so a full disk may show only here. It stands first so
  // that the file is closed even when ok is false.
  return fclose(f) == 0 && ok;
}

// Tells whether the printer's plan applies to this step. The plan is not used up: it strikes again
// on each match until platformSetPrinterFailure replaces or clears it.
bool failsAt(const PrinterJobDC &job, PrinterFailure kind, int sheet, FailurePlan *plan) {
  auto it = failurePlans().find(job.spec.name);
  if (it == failurePlans().end() || it->second.kind != kind) return false;
  if (kind != PrinterFailure::startDoc && it->second.sheet != sheet) return false;
  *plan = it->second;
  return true;
}

// Sends the spooled files as documents of one queue job. *jobId is set only on full success; when
// a file fails after the job was created, the whole job is cancelled so that no part of it is left
// to print.
bool sendToCups(const PrinterJobDC &job, const std::string &title, int *jobId) {
  const CupsApi *cups = cupsApi();
  if (!cups) return false;
  cups->setServer(nullptr);
  // The queue makes the copies itself, collated.
  std::string copies = std::to_string(std::max<int>(1, job.devMode.dmCopies));
  cups_option_t options[1] = {{const_cast<char *>("copies"), copies.data()}};
  int id = cups->createJob(CUPS_HTTP_DEFAULT, job.spec.name.c_str(), title.c_str(), 1, options);
  if (id <= 0) return false;
  const char *format = job.postScriptUsed ? CUPS_FORMAT_POSTSCRIPT : "image/png";
  for (size_t i = 0; i < job.files.size(); ++i) {
    FILE *f = fopen(job.files[i].c_str(), "rb");
    if (!f) {
      cups->cancelJob2(CUPS_HTTP_DEFAULT, job.spec.name.c_str(), id, 0);
      return false;
    }
    const std::string docName = title + "-" + std::to_string(i + 1);
    // The last argument tells the service that no more documents follow, so it must be true for
    // the final file and only for that one.
    bool ok = cups->startDocument(CUPS_HTTP_DEFAULT, job.spec.name.c_str(), id, docName.c_str(),
                                  format, i + 1 == job.files.size()) == HTTP_STATUS_CONTINUE;
    char buffer[65536];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof buffer, f)) > 0) {
      ok = cups->writeRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    }
    fclose(f);
    // Called even after a failed write, to end the request and collect the service's answer.
    // Statuses up to IPP_STATUS_OK_EVENTS_COMPLETE are the successful ones.
    ipp_status_t status = cups->finishDocument(CUPS_HTTP_DEFAULT, job.spec.name.c_str());
    if (!ok || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      cups->cancelJob2(CUPS_HTTP_DEFAULT, job.spec.name.c_str(), id, 0);
      return false;
    }
  }
  *jobId = id;
  return true;
}

// The files must go first, since rmdir removes only an empty folder. job.files itself is left
// filled; EndDoc and AbortDoc clear it afterwards.
void removeSpoolDir(PrinterJobDC &job) {
  for (const std::string &f : job.files) unlink(f.c_str());
  if (!job.psPath.empty()) unlink(job.psPath.c_str());
  if (!job.spoolDir.empty()) rmdir(job.spoolDir.c_str());
  job.spoolDir.clear();
}

// Closes the PostScript file, which also writes out its buffered bytes, so it must run before the
// file is sent, renamed or removed. Calling it without an open file is harmless.
void closeJob(PrinterJobDC &job) {
  if (job.ps) fclose(job.ps);
  job.ps = nullptr;
  job.inDoc = false;
  job.inPage = false;
}

// Each path ends with a newline, the last one too; an empty list gives an empty string, which
// reads as no output.
std::string joinLines(const std::vector<std::string> &files) {
  std::string text;
  for (const std::string &f : files) text += f + "\n";
  return text;
}

}  // namespace

// Ends a document that was still open when its DC went away. Nothing is sent to the print service;
// a file printer's finished sheets stay on disk under their own names.
void platformPrinterDCDeleted(HDC dc) {
  std::lock_guard<std::mutex> g(spoolLock);
  auto it = printerDCs().find(dc);
  if (it == printerDCs().end()) return;
  PrinterJobDC &job = *it->second;
  if (job.inDoc) {
    closeJob(job);
    if (job.spec.cups) removeSpoolDir(job);
  }
  printerDCs().erase(it);
}

TVD_API BOOL __stdcall EnumPrintersA(DWORD flags, LPSTR, DWORD level, BYTE *buffer, DWORD size,
                                     DWORD *needed, DWORD *returned) {
  // Only level 2 is supported, and both counts are required because they are written before the
  // buffer is looked at.
  if (level != 2 || !needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returned = 0;
  std::vector<PrinterSpec> printers;
  if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_DEFAULT))
    printers = loadPrinters();
  // Only when the default flag stands alone is the list narrowed; combined with another flag it
  // lists all printers.
  if (flags == PRINTER_ENUM_DEFAULT) {
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const PrinterSpec &p) { return !p.isDefault; }),
                   printers.end());
  }
  // Entries first, then the DEVMODEs, then the strings.
  size_t total = printers.size() * (sizeof(PRINTER_INFO_2A) + sizeof(DEVMODEA));
  // The 4 covers the NULs of name, port, driver and the empty comment. "Lab", "FILE:" and "Tavi
  // File Printer" need 3 + 5 + 17 + 4 = 29 bytes.
  for (const PrinterSpec &p : printers)
    total += p.name.size() + p.port.size() + p.driver.size() + 4;
  *needed = static_cast<DWORD>(total);
  // An empty list succeeds without a buffer. Otherwise a first call with no buffer fails but
  // leaves the size in *needed for a second call.
  if (printers.empty()) return TRUE;
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memset(buffer, 0, total);
  auto *infos = reinterpret_cast<PRINTER_INFO_2A *>(buffer);
  auto *modes = reinterpret_cast<DEVMODEA *>(buffer + printers.size() * sizeof(PRINTER_INFO_2A));
  char *text = reinterpret_cast<char *>(modes + printers.size());
  // Copies a string with its NUL to the next free place and returns where it went. It checks no
  // bounds: the total above must count every string put here.
  auto put = [&](const std::string &s) {
    char *at = text;
    memcpy(text, s.c_str(), s.size() + 1);
    text += s.size() + 1;
    return at;
  };
  for (size_t i = 0; i < printers.size(); ++i) {
    const PrinterSpec &p = printers[i];
    PRINTER_INFO_2A &info = infos[i];
    info.pPrinterName = put(p.name);
    info.pPortName = put(p.port);
    info.pDriverName = put(p.driver);
    info.pComment = put("");
    fillDevMode(p, &modes[i]);
    info.pDevMode = &modes[i];
    info.Attributes = p.isDefault ? 0x4 : 0;
  }
  *returned = static_cast<DWORD>(printers.size());
  return TRUE;
}

// The lookup runs before the lock is taken. *printer is null after any failure past the first
// check.
BOOL OpenPrinterA(LPSTR name, HANDLE *printer, void *) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = nullptr;
  PrinterSpec spec;
  if (!findPrinter(name, &spec)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  auto *h = new PrinterHandle{spec.name};
  std::lock_guard<std::mutex> g(spoolLock);
  printerHandles().insert(h);
  *printer = h;
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  auto *h = static_cast<PrinterHandle *>(printer);
  std::lock_guard<std::mutex> g(spoolLock);
  // The set is searched by pointer value alone, so an unknown or already closed handle is refused
  // without being read.
  if (!printerHandles().erase(h)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  delete h;
  return TRUE;
}

// Reports a job started by this process, during printing and after EndDoc. The handle is looked up
// before h->name is read, and a job of another printer is refused like an unknown id.
BOOL GetJobA(HANDLE printer, DWORD jobId, DWORD level, BYTE *buffer, DWORD size, DWORD *needed) {
  std::lock_guard<std::mutex> g(spoolLock);
  auto *h = static_cast<PrinterHandle *>(printer);
  if (!printerHandles().count(h) || level != 1 || !needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto it = jobRecords().find(jobId);
  if (it == jobRecords().end() || it->second.printer != h->name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const JobRecord &job = it->second;
  // The record is followed by two strings, hence 2 for their NULs. *needed is set before the size
  // check, so a call without a buffer can ask for it.
  const size_t total = sizeof(JOB_INFO_1A) + job.printer.size() + job.document.size() + 2;
  *needed = static_cast<DWORD>(total);
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memset(buffer, 0, total);
  auto *info = reinterpret_cast<JOB_INFO_1A *>(buffer);
  // The strings start right behind the record, inside the caller's buffer, and the record's
  // pointers are good only as long as that buffer.
  char *text = reinterpret_cast<char *>(info + 1);
  info->JobId = jobId;
  info->pPrinterName = text;
  memcpy(text, job.printer.c_str(), job.printer.size() + 1);
  text += job.printer.size() + 1;
  info->pDocument = text;
  memcpy(text, job.document.c_str(), job.document.size() + 1);
  info->Status = job.status;
  return TRUE;
}

TVD_API BOOL __stdcall GetDefaultPrinterA(LPSTR buffer, DWORD *size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const PrinterSpec &p : loadPrinters()) {
    if (!p.isDefault) continue;
    // The length counts the NUL: "Lab" needs 4. *size receives it both on success and when the
    // buffer is too small.
    const DWORD length = static_cast<DWORD>(p.name.size() + 1);
    if (!buffer || *size < length) {
      *size = length;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    memcpy(buffer, p.name.c_str(), length);
    *size = length;
    return TRUE;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

LONG DocumentPropertiesA(HWND window, HANDLE printer, LPSTR, DEVMODEA *output,
                         const DEVMODEA *input, DWORD mode) {
  PrinterSpec spec;
  std::string name;
  {
    std::lock_guard<std::mutex> g(spoolLock);
    auto *h = static_cast<PrinterHandle *>(printer);
    if (!printerHandles().count(h)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // The name is copied out so that the lock can be released before the slow printer lookup, and
    // so that the handle may be closed meanwhile.
    name = h->name;
  }
  if (!findPrinter(name.c_str(), &spec)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  // Mode 0 asks only for the size the caller must allocate. The handle and the printer have been
  // checked by then.
  if (mode == 0) return sizeof(DEVMODEA);
  // All work is done on this copy, so input and output may be the same structure, and a cancelled
  // prompt leaves the output as it was.
  DEVMODEA dm;
  fillDevMode(spec, &dm);
  // The program's settings go in before the prompt, so that the provider starts from them.
  if (mode & DM_IN_BUFFER) mergeDevMode(&dm, input);
  LONG result = IDOK;
  if (mode & DM_IN_PROMPT) {
    PrinterPropertiesProvider provider = propertiesProvider;
    if (provider) result = provider(window, spec.name.c_str(), &dm) == IDOK ? IDOK : IDCANCEL;
  }
  if ((mode & DM_OUT_BUFFER) && output && result == IDOK) *output = dm;
  return result;
}

HDC CreateDCA(LPCSTR, LPCSTR device, LPCSTR, const DEVMODEA *devMode) {
  PrinterSpec spec;
  if (!findPrinter(device, &spec)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  // The job lives on the heap because the address of its surface goes to platformCreatePrinterDC:
  // moving the unique_ptr into the map leaves that address unchanged.
  auto job = std::make_unique<PrinterJobDC>();
  job->spec = spec;
  // The order matters: the printer's defaults first, then the program's marked fields over them,
  // and the metrics from the result.
  fillDevMode(spec, &job->devMode);
  mergeDevMode(&job->devMode, devMode);
  const PrinterMetrics m = metricsFor(spec, job->devMode);
  if (!job->surface.resize(m.paperWidth, m.paperHeight, 0xFFFFFF)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HDC dc = platformCreatePrinterDC(&job->surface, m);
  if (!dc) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(spoolLock);
  printerDCs()[dc] = std::move(job);
  return dc;
}

// Refused only while a page is open, so the orientation can change between pages of one document.
// The input is laid over the DC's current settings, so what it does not mark stays as it was.
HDC ResetDCA(HDC dc, const DEVMODEA *devMode) {
  std::lock_guard<std::mutex> g(spoolLock);
  PrinterJobDC *job = jobOf(dc);
  if (!job || job->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  mergeDevMode(&job->devMode, devMode);
  const PrinterMetrics m = metricsFor(job->spec, job->devMode);
  if (!job->surface.resize(m.paperWidth, m.paperHeight, 0xFFFFFF)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  platformSetPrinterMetrics(dc, m);
  return dc;
}

// Picks where the files will go and opens the document, but creates no output file: the first page
// or PostScript packet does. An output path given by the program comes before the printer's own
// port.
int StartDocA(HDC dc, const DOCINFOA *info) {
  std::lock_guard<std::mutex> g(spoolLock);
  PrinterJobDC *job = jobOf(dc);
  if (!job || job->inDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  FailurePlan plan;
  // Checked before an id is taken, so a planned failure leaves no trace in the records.
  if (failsAt(*job, PrinterFailure::startDoc, 0, &plan)) {
    SetLastError(plan.lastError);
    return SP_ERROR;
  }
  const DWORD id = nextJobId++;
  std::string base;
  if (info && info->lpszOutput && *info->lpszOutput) {
    // The sheets of a bitmap job are named after the file: out.png gives
    // out-1.png, out-2.png ...
    base = info->lpszOutput;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
      base.resize(base.size() - 4);
  } else if (job->spec.cups) {
    const char *tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavi-spool-XXXXXX";
    std::vector<char> path(dir.begin(), dir.end());
    path.push_back(0);
    if (!mkdtemp(path.data())) {
      SetLastError(ERROR_WRITE_FAULT);
      return SP_ERROR;
    }
    job->spoolDir = path.data();
    base = job->spoolDir + "/job" + std::to_string(id);
  } else if (job->spec.port != "FILE:" && !job->spec.port.empty()) {
    // base stays empty here. openJobFile reads that as a job without a number yet and picks one
    // with the first file.
    job->folder = job->spec.port;
  } else {
    // "FILE:" without an output path has nowhere to go.
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // An earlier document on this DC may have left its folder behind; with a base of its own this
  // one must not be numbered in it.
  if (!base.empty()) job->folder.clear();
  job->jobBase = base;
  job->inDoc = true;
  job->started = true;
  job->jobId = static_cast<int>(id);
  job->pagesStarted = 0;
  job->sheetsWritten = 0;
  job->postScriptUsed = false;
  job->packets = 0;
  job->files.clear();
  job->psPath.clear();
  JobRecord record;
  record.printer = job->spec.name;
  record.document = info && info->lpszDocName ? info->lpszDocName : "";
  record.status = JOB_STATUS_PRINTING;
  jobRecords()[id] = record;
  return static_cast<int>(id);
}

int StartPage(HDC dc) {
  std::lock_guard<std::mutex> g(spoolLock);
  PrinterJobDC *job = jobOf(dc);
  if (!job || !job->inDoc || job->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  FailurePlan plan;
  // pagesStarted is raised only after this check, so the page about to start is one more than the
  // count, and a retry after a planned failure asks for the same sheet again.
  if (failsAt(*job, PrinterFailure::startPage, job->pagesStarted + 1, &plan)) {
    SetLastError(plan.lastError);
    return SP_ERROR;
  }
  ++job->pagesStarted;
  job->inPage = true;
  job->postScriptInPage = false;
  // One surface serves all pages of the DC. It keeps its size and is given white, 0xFFFFFF, for
  // the new sheet.
  job->surface.resize(job->surface.width(), job->surface.height(), 0xFFFFFF);
  return 1;
}

// Finishes one page, either as PostScript or as a PNG of the surface, and then asks the abort
// procedure whether to go on.
int EndPage(HDC dc) {
  ABORTPROC abortProc;
  {
    std::lock_guard<std::mutex> g(spoolLock);
    PrinterJobDC *job = jobOf(dc);
    if (!job || !job->inPage) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
    // Cleared before anything can fail, so after an error the page counts as ended and StartPage
    // or ResetDCA is allowed again.
    job->inPage = false;
    FailurePlan plan;
    if (failsAt(*job, PrinterFailure::endPage, job->pagesStarted, &plan)) {
      if (plan.restart) jobRecords()[job->jobId].status |= JOB_STATUS_RESTART;
      SetLastError(plan.lastError);
      return SP_ERROR;
    }
    if (job->postScriptInPage) {
      // A PostScript-centric driver ends the page it was sent.
      if (job->ps) fputs("showpage\n", job->ps);
    } else {
      std::string path;
      // The number comes from the sheets written, not the pages started: when page 1 was
      // PostScript, the bitmap of page 2 is "-1.png".
      FILE *f = openJobFile(*job, "-" + std::to_string(job->sheetsWritten + 1) + ".png", &path);
      if (!writePng(f, job->surface)) {
        SetLastError(ERROR_WRITE_FAULT);
        return SP_ERROR;
      }
      ++job->sheetsWritten;
      job->files.push_back(path);
    }
    // Copied so that it can be called after the lock is released; it may call AbortDoc, which
    // takes the same lock.
    abortProc = job->abortProc;
  }
  // A zero answer reports a cancel, but the sheet is already written and the document stays open
  // until AbortDoc or EndDoc.
  if (abortProc && !abortProc(dc, 0)) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  }
  return 1;
}

// Closes the document and, for a CUPS printer, submits it. A page still open is dropped, since
// only EndPage writes sheets.
int EndDoc(HDC dc) {
  PrinterJobDC *job;
  std::string title;
  {
    std::lock_guard<std::mutex> g(spoolLock);
    job = jobOf(dc);
    if (!job || !job->inDoc) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
    closeJob(*job);
    // The PostScript file goes in front of the sheets, which sets the order of sending and of the
    // reported paths.
    if (!job->psPath.empty()) job->files.insert(job->files.begin(), job->psPath);
    JobRecord &record = jobRecords()[job->jobId];
    record.status = 0;
    title = record.document.empty() ? "job" : record.document;
  }
  int result = 1;
  int cupsJob = 0;
  if (job->spec.cups) {
    // Runs without spoolLock, so a slow print service does not hold up calls on other printers.
    if (!sendToCups(*job, title, &cupsJob)) {
      SetLastError(ERROR_WRITE_FAULT);
      result = SP_ERROR;
    }
    // The path is in files already, and removeSpoolDir would otherwise unlink it a second time.
    job->psPath.clear();
    removeSpoolDir(*job);
    job->files.clear();
  }
  std::lock_guard<std::mutex> g(spoolLock);
  // A failed submission has no job number and no files left, so it stores an empty string, which
  // the callers see as no output.
  lastOutputs()[job->spec.name] =
      cupsJob > 0 ? "cups:" + std::to_string(cupsJob) : joinLines(job->files);
  return result;
}

// Drops the open document. A CUPS job has not been submitted yet, so removing its spool files is
// enough; a file printer's files are kept but renamed, so that they are not taken for finished
// output.
int AbortDoc(HDC dc) {
  std::lock_guard<std::mutex> g(spoolLock);
  PrinterJobDC *job = jobOf(dc);
  if (!job || !job->inDoc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  closeJob(*job);
  if (!job->psPath.empty()) job->files.insert(job->files.begin(), job->psPath);
  std::vector<std::string> kept;
  if (job->spec.cups) {
    job->psPath.clear();
    removeSpoolDir(*job);
  } else {
    for (const std::string &f : job->files) {
      const std::string aborted = f + ".aborted";
      // Only files that could be renamed are reported.
      if (rename(f.c_str(), aborted.c_str()) == 0) kept.push_back(aborted);
    }
  }
  job->files.clear();
  jobRecords().erase(job->jobId);
  lastOutputs()[job->spec.name] = joinLines(kept);
  return 1;
}

// The procedure belongs to the DC and stays set for later documents; null removes it.
int SetAbortProc(HDC dc, ABORTPROC proc) {
  std::lock_guard<std::mutex> g(spoolLock);
  PrinterJobDC *job = jobOf(dc);
  if (!job) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  job->abortProc = proc;
  return 1;
}

int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int, LPSTR) {
  ABORTPROC poll = nullptr;
  int result = 0;
  {
    std::lock_guard<std::mutex> g(spoolLock);
    PrinterJobDC *job = jobOf(dc);
    if (!job) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
    switch (escape) {
      case QUERYESCSUPPORT: {
        if (inputSize < 4 || !input) return 0;
        int asked;
        // Copied bytewise, as input is a char pointer and need not be aligned for an int.
        memcpy(&asked, input, 4);
        if (asked == QUERYESCSUPPORT) return 1;
        if (!job->spec.postScript) return 0;
        return asked == POSTSCRIPT_IDENTIFY || asked == POSTSCRIPT_PASSTHROUGH ? 1 : 0;
      }
      case POSTSCRIPT_IDENTIFY: {
        // Chosen once, before the document starts.
        if (!job->spec.postScript || job->inDoc || inputSize < 4 || !input) return 0;
        int mode;
        memcpy(&mode, input, 4);
        // The mode is checked but not stored: whether a page becomes PostScript depends on the
        // packets sent inside it.
        return mode == PSIDENT_PSCENTRIC || mode == PSIDENT_GDICENTRIC ? 1 : 0;
      }
      case POSTSCRIPT_PASSTHROUGH: {
        // Accepted from the start of the document: the PostScript opening
        // comes before the first page.
        if (!job->spec.postScript || !job->inDoc || !input || inputSize < 2) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return SP_ERROR;
        }
        // The data begins with its length, low byte first: the bytes 5 and 0 mean 5 bytes of
        // PostScript, so inputSize must be exactly 7.
        const int count =
            static_cast<unsigned char>(input[0]) | (static_cast<unsigned char>(input[1]) << 8);
        if (inputSize != count + 2) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return SP_ERROR;
        }
        // The file is opened by the first packet and stays open until closeJob. A name the user
        // gave with ".ps" is used as it stands; other bases get ".ps" added.
        if (!job->ps) {
          const bool named = job->folder.empty() && job->jobBase.size() > 3 &&
                             job->jobBase.compare(job->jobBase.size() - 3, 3, ".ps") == 0;
          job->ps =
              named ? fopen(job->jobBase.c_str(), "wb") : openJobFile(*job, ".ps", &job->psPath);
          if (named) job->psPath = job->jobBase;
          if (!job->ps) {
            job->psPath.clear();
            SetLastError(ERROR_WRITE_FAULT);
            return SP_ERROR;
          }
        }
        if (count > 0 && fwrite(input + 2, 1, count, job->ps) != static_cast<size_t>(count)) {
          SetLastError(ERROR_WRITE_FAULT);
          return SP_ERROR;
        }
        // Only data sent inside a page replaces its bitmap. An opening sent before the first page
        // leaves that page to be written as PNG unless it brings PostScript of its own.
        if (job->inPage) job->postScriptInPage = true;
        job->postScriptUsed = true;
        // Asks the abort procedure once in 256 packets, so that a long page can be polled without
        // a call for each packet.
        if (++job->packets % 256 == 0) poll = job->abortProc;
        result = count;
        break;
      }
      default:
        return 0;
    }
  }
  // Called with the lock released, as in EndPage, but its answer is not used here.
  if (poll) poll(dc, 0);
  return result;
}

void platformSetPrinterFailure(const char *printer, PrinterFailure kind, int sheet, DWORD lastError,
                               bool restart) {
  std::lock_guard<std::mutex> g(spoolLock);
  if (!printer) return;
  if (kind == PrinterFailure::none) {
    failurePlans().erase(printer);
    return;
  }
  // Each printer has one plan; a new one replaces the old. The name is not checked, so a plan can
  // be set before the printer exists.
  failurePlans()[printer] = {kind, sheet, lastError, restart};
}

void platformSetPrinterPropertiesProvider(PrinterPropertiesProvider provider) {
  propertiesProvider = provider;
}

// Returns a copy made under the lock. An empty string stands both for no job yet and for a job
// that left nothing.
std::string platformLastJobOutput(const char *printer) {
  std::lock_guard<std::mutex> g(spoolLock);
  auto it = lastOutputs().find(printer ? printer : "");
  return it == lastOutputs().end() ? std::string() : it->second;
}

DWORD __stdcall TVV_GetLastJobOutput(const char *printer, char *buffer, DWORD size) {
  const std::string text = platformLastJobOutput(printer);
  if (text.empty()) return 0;
  // The size includes the NUL: "cups:12" gives 8. The text is copied whole or not at all, so a
  // caller can ask with a null buffer first; 0 means that there is no output.
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (buffer && size >= needed) memcpy(buffer, text.c_str(), needed);
  return needed;
}

// Answers only the two questions below; -1 stands for an unknown printer as well as for any other
// capability.
int DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, LPSTR, const DEVMODEA *) {
  PrinterSpec spec;
  if (!findPrinter(device, &spec)) return -1;
  switch (capability) {
    case DC_COPIES:
      // A print queue makes up to 9,999 copies of one job itself; a file
      // printer makes none.
      return spec.cups ? 9999 : 1;
    case DC_COLLATE:
      return spec.cups ? 1 : 0;
    default:
      return -1;
  }
}
