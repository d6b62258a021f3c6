// A job through a real print-system queue: the test runs its own scheduler
// with a private configuration and a raw queue whose device, a small backend
// of the test's own, appends each document to a file in the test's folder;
// it prints to the queue and reads what arrived.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "api/PDFFile.h"
#include "print/PrintJob.h"
#include "print/PrintTestSupport.h"
#include "print/PrinterSetup.h"
#include "print/SheetLayout.h"
#include "support/PdfWriter.h"
#include "tavi.h"
#include "tavi_print.h"

namespace {

using printtest::TempFolder;

// Each test starts a scheduler process, prints to a queue in it, and checks the bytes that the
// queue's backend stored. The scheduler object sets CUPS_SERVER to its own socket, so the print
// calls made later in the test process reach it. The queue name ties both ends together: addQueue
// puts the path out/NAME.prn into the device URI, the backend appends there, and the reading
// methods open the same path. A test checks running() first, then adds the queue, then prints.
// Delivery happens in other processes, so results are polled for rather than read at once.
const char kScheduler[] = "/usr/sbin/cupsd";

// Keeps a reference to the folder, so the folder must be declared first and outlive this object.
// CUPS_SERVER belongs to the whole process, so two of these must not overlap in time.
class PrivateScheduler {
 public:
  explicit PrivateScheduler(const TempFolder &folder) : folder_(folder) {
    for (const char *dir : {"spool", "cache", "state", "log", "out", "bin", "bin/backend"}) {
      // mkdir's mode is cut down by the umask, so chmod sets the full mode afterwards. The list
      // names "bin" before "bin/backend" because mkdir makes no parent folders.
      mkdir(folder.file(dir).c_str(), 0777);
      chmod(folder.file(dir).c_str(), 0777);
    }
    // CUPS refuses to run programs that others could write to, so the program folders go back to
    // 0755.
    chmod(folder.file("bin").c_str(), 0755);
    chmod(folder.file("bin/backend").c_str(), 0755);
    // The scheduler's programs: the system's filters and helpers, and the
    // capturing backend.
    symlink("/usr/lib/cups/filter", folder.file("bin/filter").c_str());
    symlink("/usr/lib/cups/daemon", folder.file("bin/daemon").c_str());
    const std::string backend = folder.file("bin/backend/tavicapture");
    // CUPS runs a backend without arguments to list devices; for a job, argument 4 is the copies
    // count and argument 6, if present, the file to print, otherwise the data comes on standard
    // input. Cutting the scheme from "tavicapture:/t/out/q.prn" leaves the path /t/out/q.prn. The
    // temporary stream closes at the end of the statement, so the script is complete on disk
    // before it can run.
    std::ofstream(backend) << "#!/bin/sh\n"
                           << "if [ $# -eq 0 ]; then echo 'direct tavicapture \"Unknown\" "
                              "\"Capture\"'; exit 0; fi\n"
                           << "out=\"${DEVICE_URI#tavicapture:}\"\n"
                           << "echo \"$4\" >> \"$out.copies\"\n"
                           << "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; "
                              "else cat >> \"$out\"; fi\n";
    chmod(backend.c_str(), 0755);
    // A backend run under another user needs search permission here to reach the output files.
    chmod(folder.path().c_str(), 0755);
    socket_ = folder.file("cups.sock");
    // Listening on a domain socket alone takes no TCP port, so a scheduler already on the machine
    // does not clash. The open policy lets lpadmin work without a password.
    std::ofstream(folder.file("cupsd.conf"))
        << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
        << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
        << "  </Limit>\n</Policy>\n";
    // ServerBin makes the scheduler look for bin/backend/tavicapture when a device URI has that
    // scheme.
    std::ofstream(folder.file("cups-files.conf"))
        << "ServerBin " << folder.file("bin") << "\nServerRoot " << folder.path()
        << "\nRequestRoot " << folder.file("spool") << "\nTempDir " << folder.file("spool")
        << "\nCacheDir " << folder.file("cache") << "\nStateDir " << folder.file("state")
        << "\nErrorLog " << folder.file("log/error_log") << "\nAccessLog "
        << folder.file("log/access_log") << "\nPageLog " << folder.file("log/page_log") << "\n";
    pid_ = fork();
    if (pid_ == 0) {
      const std::string conf = folder.file("cupsd.conf"), files = folder.file("cups-files.conf");
      // With -f the scheduler stays in the foreground, so pid_ remains the process to signal and
      // wait for.
      execl(kScheduler, kScheduler, "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char *>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied from
      // the test process.
      _exit(127);
    }
    // Waits at most 100 x 100 ms, 10 seconds, for the socket to appear.
    for (int i = 0; i < 100 && access(socket_.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The old value is copied because setenv may invalidate getenv's pointer. The flag tells an
    // unset variable from an empty one.
    const char *old = getenv("CUPS_SERVER");
    if (old) oldServer_ = old;
    hadServer_ = old != nullptr;
    setenv("CUPS_SERVER", socket_.c_str(), 1);
  }
  ~PrivateScheduler() {
    // After a failed fork pid_ is -1, and kill(-1, ...) would signal every process the user may
    // signal. Waiting for the exit ends the scheduler before the folder object is destroyed.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (hadServer_) {
      setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
  }
  bool running() const { return pid_ > 0 && access(socket_.c_str(), F_OK) == 0; }
  // Adds a raw queue whose device appends to out/NAME.prn, and makes it
  // the default.
  bool addQueue(const std::string &name) {
    // After -p, the -E option enables the queue and makes it accept jobs. The name and the folder
    // path reach the shell unquoted, so neither may hold spaces or shell characters.
    const std::string cmd = "CUPS_SERVER=" + socket_ + " lpadmin -p " + name +
                            " -E -v tavicapture:" + folder_.file("out/" + name + ".prn") +
                            " -m raw >/dev/null 2>&1" + " && CUPS_SERVER=" + socket_ +
                            " lpadmin -d " + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
  }
  // What arrived at the queue's device once the predicate holds, or after
  // 30 seconds.
  std::string waitForOutput(const std::string &name,
                            const std::function<bool(const std::string &)> &complete) const {
    std::string data;
    for (int i = 0; i < 300; ++i) {
      data = printtest::readFile(folder_.file("out/" + name + ".prn"));
      // Data arrives in pieces, so the predicate must recognise the end of the output, not its
      // beginning. On a timeout the partial data is returned for the caller's checks to judge.
      if (complete(data)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return data;
  }
  void clearOutput(const std::string &name) const {
    // The backend appends, so without this an earlier job's bytes would be counted with the next
    // one's.
    unlink(folder_.file("out/" + name + ".prn").c_str());
    unlink(folder_.file("out/" + name + ".prn.copies").c_str());
  }
  // The copies count the queue's device was asked for, one line a document.
  std::string copiesAsked(const std::string &name) const {
    return printtest::readFile(folder_.file("out/" + name + ".prn.copies"));
  }

 private:
  const TempFolder &folder_;
  std::string socket_;
  pid_t pid_ = -1;
  std::string oldServer_;
  bool hadServer_ = false;
};

size_t countOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CupsPrint, JobsArriveComplete) {
  if (access(kScheduler, X_OK) != 0 || !printtest::haveProgram("lpadmin"))
    GTEST_SKIP() << "the print system's scheduler (cupsd, package cups) is not installed";
  TempFolder folder;
  PrivateScheduler scheduler(folder);
  ASSERT_TRUE(scheduler.running());
  ASSERT_TRUE(scheduler.addQueue("tavi_queue"));

  // The queue is a printer, and the default one.
  DWORD size = 0;
  // The call without a buffer only reports the size needed, which the second call then uses.
  GetDefaultPrinterA(nullptr, &size);
  std::vector<char> name(size + 1);
  ASSERT_TRUE(GetDefaultPrinterA(name.data(), &size));
  EXPECT_STREQ(name.data(), "tavi_queue");

  const std::string pdf = PdfWriter::simpleDocument(
      {"1 0 0 rg 10 10 100 100 re f", "0 1 0 rg 20 20 50 50 re f", "0 0 1 rg 0 0 72 72 re f"}, 144,
      180);
  TVD_HANDLE doc = TVD_OpenBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr);
  ASSERT_NE(doc, 0);

  // PostScript: one document holding the three pages.
  ASSERT_EQ(TVD_PrintDirect(doc, "tavi_queue", 1, 3, 0), 1);
  // The size test comes first because size() - 9 would wrap round on shorter data, such as the
  // empty text read before the job arrives.
  std::string ps = scheduler.waitForOutput("tavi_queue", [](const std::string &d) {
    return d.size() > 9 && d.compare(d.size() - 9, 9, "showpage\n") == 0;
  });
  EXPECT_EQ(ps.compare(0, 4, "%!PS"), 0);
  EXPECT_NE(ps.find("%%Pages: 3"), std::string::npos);
  EXPECT_EQ(countOf(ps, "%%Page: "), 3u);

  // Bitmaps: one PNG document a sheet, in one job.
  scheduler.clearOutput("tavi_queue");
  ASSERT_EQ(TVD_PrintDirect(doc, "tavi_queue", 1, 3, 1), 1);
  const std::string png = "\x89PNG\r\n\x1a\n";
  // Three signatures alone could be seen while the last image is still arriving; the IEND chunk
  // closes each PNG.
  std::string sheets = scheduler.waitForOutput("tavi_queue", [&](const std::string &d) {
    return countOf(d, png) == 3 && countOf(d, "IEND") == 3;
  });
  EXPECT_EQ(countOf(sheets, png), 3u);
  EXPECT_EQ(countOf(sheets, "IEND"), 3u);
  TVD_Close(doc);
}

// A queue makes and collates the copies itself: the job sends the pages
// once with the count, rather than the pages once a copy.
TEST(CupsPrint, TheQueueIsSentThePagesOnceWithTheCopies) {
  if (access(kScheduler, X_OK) != 0 || !printtest::haveProgram("lpadmin"))
    GTEST_SKIP() << "the print system's scheduler (cupsd, package cups) is not installed";
  TempFolder folder;
  PrivateScheduler scheduler(folder);
  ASSERT_TRUE(scheduler.running());
  ASSERT_TRUE(scheduler.addQueue("tavi_copies"));

  const std::string pdf = PdfWriter::simpleDocument(
      {"1 0 0 rg 10 10 100 100 re f", "0 0 1 rg 0 0 72 72 re f"}, 144, 180);
  TVD_HANDLE handle = TVD_OpenBuf(pdf.data(), static_cast<int>(pdf.size()), nullptr, nullptr);
  ASSERT_NE(handle, 0);
  PDFFile *doc = reinterpret_cast<PDFFile *>(handle);
  PrintJobSettings s;
  s.document = doc;
  s.pageLabels = buildPageLabels(doc);
  s.pageOptions = kSubsetAll;
  s.setPageRange("1-2");
  uint16_t options = kPrintDefaultOptions;
  // The options go in by pointer, and the settings take the value left after the call, so the
  // device context is made first.
  HDC dc = createPrinterDC("tavi_copies", &options);
  ASSERT_NE(dc, nullptr);
  s.printerOptions = options;
  const std::vector<int> pages = buildPageList(s);
  s.setSheetRange("1-2");
  // The sheet list depends on the number of pages chosen, so the page list is built before it.
  const std::vector<int> sheets = buildSheetList(s, static_cast<int>(pages.size()));
  DOCINFOA info = {};
  info.cbSize = sizeof info;
  info.lpszDocName = "copies";
  int result;
  {
    // The lock is held from making the render devices until they are deleted, so the whole job
    // runs under it.
    RecursiveLockGuard hold(*doc->getLock());
    doc->createRenderDevices(255, 255, 255);
    result = printJob(dc, "tavi_copies", s, info, pages, sheets, 0x2, 3, nullptr);
    doc->deleteRenderDevices();
  }
  DeleteDC(dc);
  EXPECT_EQ(result, 0);
  const std::string ps = scheduler.waitForOutput("tavi_copies", [](const std::string &d) {
    return d.size() > 9 && d.compare(d.size() - 9, 9, "showpage\n") == 0;
  });
  // Three copies sent as repeated pages would give 6 here.
  EXPECT_EQ(countOf(ps, "%%Page: "), 2u);
  for (int i = 0; i < 50 && scheduler.copiesAsked("tavi_copies").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The backend adds one line a run, so a second document would give "3\n3\n".
  EXPECT_EQ(scheduler.copiesAsked("tavi_copies"), "3\n");
  TVD_Close(handle);
}

}  // namespace
