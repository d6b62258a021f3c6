// XML export benchmark: every page of the longest PDF of a folder (the most
// pages; the larger file on a tie) exported as XML by Tavi (TVD_Export, as a
// host calls it, with the default export flags) and as structured text by
// `mutool draw -F stext`, one run each.  Prints both times and
// "ratio: X.XX" (Tavi's time over MuPDF's).
//
//   tavi_bench_export [FOLDER | FILE]      (FOLDER: ../shared/corpus by default)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tavi.h"

namespace fs = std::filesystem;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int pageCount(const std::string &path) {
  TVD_HANDLE doc = TVD_Open(path.c_str(), nullptr, nullptr);
  if (!doc) return -1;
  int pages = TVD_GetPageCount(doc);
  TVD_Close(doc);
  return pages;
}

bool exportWithTavi(const std::string &path, const std::string &out, int pages) {
  TVD_HANDLE doc = TVD_Open(path.c_str(), nullptr, nullptr);
  if (!doc) return false;
  int ok = TVD_Export(doc, out.c_str(), 1, pages, TVD_EXPORT_XML, nullptr, nullptr);
  TVD_Close(doc);
  return ok != 0;
}

// Runs mutool without a shell: the file name is one argument.
bool exportWithMutool(const std::string &path, const std::string &out) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    FILE *null = freopen("/dev/null", "w", stderr);
    (void)null;
    execlp("mutool", "mutool", "draw", "-q", "-F", "stext", "-o", out.c_str(), path.c_str(),
           static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string input = argc > 1 ? argv[1] : "../shared/corpus";
  if (fs::is_directory(input + "/files")) input += "/files";
  if (system("mutool -v > /dev/null 2>&1") != 0) {
    fprintf(stderr, "export benchmark: mutool is not installed (Debian package mupdf-tools)\n");
    return 2;
  }
  std::string file;
  int pages = -1;
  if (fs::is_directory(input)) {
    uintmax_t size = 0;
    for (const auto &entry : fs::directory_iterator(input)) {
      if (entry.path().extension() != ".pdf") continue;
      int n = pageCount(entry.path().string());
      uintmax_t s = entry.file_size();
      if (n > pages || (n == pages && s > size)) {
        pages = n;
        size = s;
        file = entry.path().string();
      }
    }
  } else {
    file = input;
    pages = pageCount(file);
  }
  if (pages < 1) {
    fprintf(stderr, "export benchmark: no PDF in %s opens\n", input.c_str());
    return 2;
  }
  std::string tmp =
      fs::temp_directory_path().string() + "/tavi-bench-export-" + std::to_string(getpid());
  printf("export benchmark: %s, %d pages\n", file.c_str(), pages);
  double t0 = now();
  bool ours = exportWithTavi(file, tmp + ".xml", pages);
  double t1 = now();
  bool theirs = exportWithMutool(file, tmp + ".stext");
  double t2 = now();
  unlink((tmp + ".xml").c_str());
  unlink((tmp + ".stext").c_str());
  if (!ours || !theirs) {
    fprintf(stderr, "export benchmark: %s failed\n", ours ? "mutool" : "TVD_Export");
    return 1;
  }
  double a = t1 - t0, b = t2 - t1;
  printf("tavi:  %.3f s\nmupdf: %.3f s\n", a, b);
  printf("ratio: %.2f\n", b > 0 ? a / b : 0.0);
  return 0;
}
