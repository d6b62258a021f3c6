// Text extraction benchmark: the text of every page of every PDF in a folder,
// by Tavi (TVD_GetPageText, as a host calls it) and by MuPDF's
// `mutool draw -F txt`, in alternating rounds over the same files.  Prints
// each side's median time and "ratio: X.XX" (Tavi's median over MuPDF's).
//
//   tavi_bench_text [FOLDER] [ROUNDS]      (FOLDER: ../shared/corpus by default)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tavi.h"

namespace fs = std::filesystem;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Every page's text of one file; the number of pages read, -1 when it does
// not open.
int extractWithTavi(const std::string &path) {
  TVD_HANDLE doc = TVD_Open(path.c_str(), nullptr, nullptr);
  if (!doc) return -1;
  int pages = TVD_GetPageCount(doc);
  // A buffer that holds most pages, so that one call per page does; a page
  // that fills it is asked again with the size it needs.
  const int chars = 1 << 18;
  std::vector<uint16_t> buf(chars);
  for (int p = 1; p <= pages; ++p) {
    int got = TVD_GetPageText(doc, p, buf.data(), chars);
    if (got / 2 == chars - 1) {
      int needed = TVD_GetPageText(doc, p, nullptr, 0);
      std::vector<uint16_t> big(static_cast<size_t>(needed) / 2 + 1);
      TVD_GetPageText(doc, p, big.data(), static_cast<int>(big.size()));
    }
  }
  TVD_Close(doc);
  return pages;
}

// Runs mutool without a shell: the file name is one argument.
bool extractWithMutool(const std::string &path) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    FILE *null = freopen("/dev/null", "w", stderr);
    (void)null;
    execlp("mutool", "mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path.c_str(),
           static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string folder = argc > 1 ? argv[1] : "../shared/corpus";
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (rounds < 1) rounds = 1;
  if (fs::is_directory(folder + "/files")) folder += "/files";
  if (!fs::is_directory(folder)) {
    fprintf(stderr, "text benchmark: no folder %s\n", folder.c_str());
    return 2;
  }
  if (system("mutool -v > /dev/null 2>&1") != 0) {
    fprintf(stderr, "text benchmark: mutool is not installed (Debian package mupdf-tools)\n");
    return 2;
  }

  // The files both sides read: those that Tavi opens without a password.
  std::vector<std::string> files;
  int pages = 0;
  for (const auto &entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".pdf") continue;
    int n = extractWithTavi(entry.path().string());
    if (n < 0) continue;
    files.push_back(entry.path().string());
    pages += n;
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    fprintf(stderr, "text benchmark: no PDF in %s opens\n", folder.c_str());
    return 2;
  }
  printf("text benchmark: %zu files, %d pages, %d rounds\n", files.size(), pages, rounds);

  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    double t0 = now();
    for (const auto &f : files) extractWithTavi(f);
    double t1 = now();
    for (const auto &f : files) extractWithMutool(f);
    double t2 = now();
    ours.push_back(t1 - t0);
    theirs.push_back(t2 - t1);
  }
  double a = median(ours), b = median(theirs);
  printf("tavi:  %.3f s\nmupdf: %.3f s\n", a, b);
  printf("ratio: %.2f\n", b > 0 ? a / b : 0.0);
  return 0;
}
