// An Xvfb server of a test's own: started on a free display number (the
// server picks it and reports it through -displayfd), stopped with the
// object.  Where Xvfb is not installed, name() is empty and why() says so.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

class X11TestServer {
 public:
  explicit X11TestServer(const char *screen = "1280x1024x24") {
    std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) {
      why_ = "Xvfb is not installed (tools/install-deps.sh installs the xvfb package)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "no pipe for Xvfb";
      return;
    }
    // Close-on-exec is set on the read end alone; the server must inherit the write end, whose
    // number it gets as the -displayfd argument.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {xvfb,   "-displayfd", fd,    "-screen",  "0",
                                     screen, "-nolisten",  "tcp", "-noreset", "-ac"};
    std::vector<char *> argv;
    // These pointers lead into the strings of args, so args must stay unchanged until posix_spawn
    // has returned.
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's chatter stays out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that exits early gives end of file on the pipe, not
    // a wait for the full 20 seconds.
    close(fds[1]);
    if (rc != 0) {
      // A failed spawn leaves the pid unspecified, and stop() acts on any positive value.
      pid_ = -1;
      close(fds[0]);
      why_ = "Xvfb could not be started";
      return;
    }
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p = {fds[0], POLLIN, 0};
      // The 100 ms slices let the deadline be checked while the server is silent; a timeout or an
      // interrupted poll just tries again.
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not report its display";
      stop();
      return;
    }
    // A report of "99" and a newline gives ":99".
    name_ = ":" + number;
  }
  ~X11TestServer() { stop(); }

  const std::string &name() const { return name_; }
  const std::string &why() const { return why_; }
  pid_t pid() const { return pid_; }
  // Stops and continues the server, as a server that hangs would.
  void pause() { kill(pid_, SIGSTOP); }
  void resume() { kill(pid_, SIGCONT); }

  static std::string findProgram(const char *name) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) start goes 0, 9, 14, and 14 ends the search.
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return "";
  }

 private:
  void stop() {
    // Kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    // A server stopped by pause() would not act on SIGTERM until continued.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    // Up to 100 waits of 20 ms give about two seconds to exit before SIGKILL; either way waitpid
    // reaps the child, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string name_;
  std::string why_;
};
