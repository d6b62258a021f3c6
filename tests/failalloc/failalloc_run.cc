// tavi_failalloc FILE...: runs the exported document functions over each file
// with the n-th checked allocation failing, for n = 1, 2, ... until a run
// completes with no failure.  Each scenario (opening; the queries, text,
// render and save of an opened document) is run on its own, so n only counts
// that scenario's allocations.  The export whose allocation failed must give
// its failure result; every other export of the run must still work.  Built
// with TAVI_FAIL_ALLOC and the sanitizers, so a leak on any failure path is
// reported by LeakSanitizer when the program ends and a crash stops it.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tavi_failalloc FILE...\n");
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
  unlink(savePath.c_str());
  rmdir(folder);
  printf("%s\n", problems ? "failed" : "clean");
  return problems ? 1 : 0;
}
