// tavi_failalloc [--export FILE FIRST LAST]... FILE...: runs the exported
// document functions over each file with the n-th checked allocation failing,
// for n = 1, 2, ... until a run completes with no failure.  Each scenario
// (opening; the queries, text, render and save of an opened document) is run
// on its own, so n only counts that scenario's allocations.  The export whose
// allocation failed must give its failure result; every other export of the
// run must still work.  With --export, pages FIRST to LAST of that file are
// also exported as text, XML (with paths, images and fonts), BMP and
// PostScript, and their fonts listed, each in a scenario of its own: a failed
// allocation must
// give 0 with the out-of-memory code, and the same call made again after it
// must succeed.  Built with TAVI_FAIL_ALLOC and the sanitizers, so a leak on
// any failure path is reported by LeakSanitizer when the program ends and a
// crash stops it.
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tavi.h"
#include "util/GMem.h"

namespace {

// The user password of the encrypted fixtures ("user", or none); plain
// documents ignore it.
const char *userPassword = nullptr;

struct Run {
  const char *scenario = "";
  int64_t n = 0;
  int problems = 0;
};

Run *current = nullptr;

// Calls one export.  When the armed allocation fails inside it, its result
// must be the export's failure result.
template <typename R>
R call(const char *name, R failure, const std::function<R()> &body) {
  bool before = gAllocFailureFired();
  R result = body();
  if (!before && gAllocFailureFired()) {
    if (!(result == failure) && !gAllocFailureHandled()) {
      fprintf(stderr, "%s: allocation %lld failed in %s, which did not give its failure result\n",
              current->scenario, static_cast<long long>(current->n), name);
      ++current->problems;
    }
  }
  return result;
}

int __stdcall countOutlineItem(const uint16_t *, int, AnnotLinkAction *, int, void *data) {
  ++*static_cast<int *>(data);
  return 1;
}

TVD_HANDLE openDocument(const std::string &bytes) {
  return call<TVD_HANDLE>("TVD_OpenBuf", 0, [&] {
    return TVD_OpenBuf(bytes.data(), static_cast<int>(bytes.size()), userPassword, nullptr);
  });
}

// Everything a host asks of an opened document.
void useDocument(TVD_HANDLE doc, const std::string &savePath) {
  int pages = call<int>("TVD_GetPageCount", -1, [&] { return TVD_GetPageCount(doc); });
  std::vector<char> info(TVD_INFO_SLOTS * TVD_INFO_SLOT_SIZE);
  call<int>("TVD_GetInfo", 0, [&] { return TVD_GetInfo(doc, info.data()); });
  std::vector<char> meta(4096);
  call<int>("TVD_GetMetaData", -1, [&] { return TVD_GetMetaData(doc, meta.data(), 4096); });
  int items = 0;
  call<int>("TVD_GetOutline", -1, [&] { return TVD_GetOutline(doc, countOutlineItem, &items); });
  for (int page = 1; page <= pages && page <= 3; ++page) {
    char label[64];
    call<int>("TVD_GetPageLabel", 0, [&] { return TVD_GetPageLabel(doc, page, label, 64); });
    TVD_SIZE size;
    call<int>("TVD_GetPageSizeEx", 0, [&] { return TVD_GetPageSizeEx(doc, page, 36, &size); });
    std::vector<uint16_t> text(8192);
    call<int>("TVD_GetPageText", -1, [&] { return TVD_GetPageText(doc, page, text.data(), 8192); });
  }
  HBITMAP bitmap = call<HBITMAP>("TVD_GetPageBitmap", nullptr,
                                 [&] { return TVD_GetPageBitmap(doc, nullptr, 1, 0, 36); });
  if (bitmap) TVD_ReleasePageBitmap(bitmap);
  call<int>("TVD_SaveAs", 0, [&] { return TVD_SaveAs(doc, savePath.c_str()); });
}

int __stdcall countFont(const char *, int, const char *, int, int, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

// The exports of pages first to last checked one by one: each is a scenario
// of its own, its result 0 with the out-of-memory code when the armed
// allocation failed in it, and 1 when it is called again unarmed.
struct ExportCall {
  const char *name;
  std::function<int(TVD_HANDLE)> body;
};

std::vector<ExportCall> exportCalls(const std::string &folder, int first, int last) {
  std::vector<ExportCall> calls;
  struct Format {
    const char *name;
    int format;
    std::string out;
  } formats[] = {{"export text", TVD_EXPORT_TEXT, folder + "/export.txt"},
                 {"export xml", TVD_EXPORT_XML, folder + "/export.xml"},
                 {"export bmp", TVD_EXPORT_BMP, folder + "/export"}};
  for (const Format &f : formats) {
    calls.push_back({f.name, [f, first, last](TVD_HANDLE doc) {
                       return TVD_Export(doc, f.out.c_str(), first, last, f.format, nullptr,
                                         nullptr);
                     }});
  }
  std::string ps = folder + "/export.ps";
  calls.push_back({"postscript", [ps, first, last](TVD_HANDLE doc) {
                     int pages = TVD_WritePostScript(doc, ps.c_str(), first, last, 2, 0);
                     return pages == last - first + 1 ? 1 : 0;
                   }});
  calls.push_back({"fonts", [first, last](TVD_HANDLE doc) {
                     int fonts = 0;
                     return TVD_GetFonts(doc, first, last, countFont, &fonts);
                   }});
  return calls;
}

// Runs body for n = 1, 2, ... until it completes without the armed failure.
// The body arms the failure where its counting starts, disarms it before its
// clean-up and says whether the armed allocation failed.  Returns the number
// of runs, or -1 past the limit.
int64_t runUntilComplete(Run &run, const std::function<bool()> &body) {
  const int64_t kLimit = 1000000;
  current = &run;
  for (run.n = 1; run.n <= kLimit; ++run.n) {
    if (!body()) return run.n;
  }
  return -1;
}

// Stops the failure and says whether it happened.
bool disarm() {
  bool fired = gAllocFailureFired();
  gSetAllocFailure(0);
  return fired;
}

// The bytes of a file; false when it cannot be read.
bool readFile(const char *path, std::string *bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

const char *baseName(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The export scenarios over pages first to last of the document; the number
// of problems found.
int checkExports(const char *path, int first, int last, const std::string &folder) {
  std::string bytes;
  if (!readFile(path, &bytes)) {
    fprintf(stderr, "%s: cannot read\n", path);
    return 1;
  }
  // Small bitmaps, and XML with everything it can hold.
  TVD_ResetConfig(nullptr);
  TVD_ResetConfigInt(18, TVD_CONFIG_BITMAP_DPI);
  for (int code : {TVD_CONFIG_XML_FONT, TVD_CONFIG_XML_GRAPH, TVD_CONFIG_XML_EMBEDDED_IMAGE,
                   TVD_CONFIG_XML_EMBEDDED_FONT}) {
    TVD_ResetConfigInt(1, code);
  }
  int problems = 0;
  for (const ExportCall &c : exportCalls(folder, first, last)) {
    Run run;
    std::string scenario = std::string(baseName(path)) + " " + c.name;
    run.scenario = scenario.c_str();
    int64_t runs = runUntilComplete(run, [&] {
      TVD_HANDLE doc = TVD_OpenBuf(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
      if (!doc) {
        fprintf(stderr, "%s: does not open\n", run.scenario);
        ++run.problems;
        return false;
      }
      gSetAllocFailure(run.n);
      int result = c.body(doc);
      bool handled = gAllocFailureHandled();
      bool fired = disarm();
      unsigned code = TVD_GetLastError();
      if (!fired && result != 1) {
        fprintf(stderr, "%s: gives %d without a failure\n", run.scenario, result);
        ++run.problems;
      } else if (fired && !handled && (result != 0 || code != TVD_ERR_OUT_OF_MEMORY)) {
        fprintf(stderr, "%s: allocation %" PRId64 " failed, which gave %d with code %u\n",
                run.scenario, run.n, result, code);
        ++run.problems;
      }
      if (fired) {
        int again = c.body(doc);
        if (again != 1) {
          fprintf(stderr, "%s: after allocation %" PRId64 " failed, the call again gives %d\n",
                  run.scenario, run.n, again);
          ++run.problems;
        }
      }
      TVD_Close(doc);
      return fired && run.problems < 10;
    });
    printf("%s pages %d-%d: %lld runs, %d problems\n", run.scenario, first, last,
           static_cast<long long>(runs), run.problems);
    if (runs < 0) ++problems;
    problems += run.problems;
  }
  return problems;
}

}  // namespace

int main(int argc, char **argv) {
  struct ExportRange {
    const char *file;
    int first, last;
  };
  std::vector<ExportRange> exports;
  while (argc >= 5 && strcmp(argv[1], "--export") == 0) {
    exports.push_back({argv[2], atoi(argv[3]), atoi(argv[4])});
    argv += 4;
    argc -= 4;
  }
  if (argc < 2) {
    fprintf(stderr, "usage: tavi_failalloc [--export FILE FIRST LAST]... FILE...\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);

  char folder[] = "/tmp/tavi-failalloc-XXXXXX";
  if (!mkdtemp(folder)) {
    perror("mkdtemp");
    return 2;
  }
  std::string savePath = std::string(folder) + "/saved.pdf";
  int problems = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 2;
    }
    const char *name = strrchr(argv[i], '/') ? strrchr(argv[i], '/') + 1 : argv[i];

    // The password that opens the document, found before any failure is armed.
    userPassword = nullptr;
    for (const char *password : {"user", ""}) {
      TVD_HANDLE doc = TVD_OpenBuf(bytes.data(), static_cast<int>(bytes.size()), password, nullptr);
      if (!doc) continue;
      TVD_Close(doc);
      userPassword = password;
      break;
    }
    if (!userPassword) {
      fprintf(stderr, "%s: does not open\n", name);
      return 2;
    }

    Run open;
    std::string openName = std::string(name) + " open";
    open.scenario = openName.c_str();
    int64_t openRuns = runUntilComplete(open, [&] {
      gSetAllocFailure(open.n);
      TVD_HANDLE doc = openDocument(bytes);
      if (doc) call<int>("TVD_Close", 0, [&] { return TVD_Close(doc); });
      return disarm();
    });

    Run use;
    std::string useName = std::string(name) + " use";
    use.scenario = useName.c_str();
    int64_t useRuns = runUntilComplete(use, [&] {
      TVD_HANDLE doc =
          TVD_OpenBuf(bytes.data(), static_cast<int>(bytes.size()), userPassword, nullptr);
      if (!doc) {
        fprintf(stderr, "%s: does not open\n", name);
        ++use.problems;
        return false;
      }
      gSetAllocFailure(use.n);
      useDocument(doc, savePath);
      bool fired = disarm();
      TVD_Close(doc);
      return fired;
    });
    printf("%s: open %lld runs, use %lld runs, %d problems\n", name,
           static_cast<long long>(openRuns), static_cast<long long>(useRuns),
           open.problems + use.problems);
    if (openRuns < 0 || useRuns < 0) ++problems;
    problems += open.problems + use.problems;
  }
  for (const ExportRange &e : exports) problems += checkExports(e.file, e.first, e.last, folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  printf("%s\n", problems ? "failed" : "clean");
  return problems ? 1 : 0;
}
