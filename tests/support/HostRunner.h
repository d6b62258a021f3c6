// Running the tavi host program as a user runs it, from a shell.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The tavi program built with the library.
inline std::string hostPath() {
  return TAVI_HOST_PATH;
}

// Runs the host with the arguments; its exit status and standard output
// (standard error too when both is set).
inline int runHost(const std::string &args, std::string *out, bool both = false) {
  std::string cmd = hostPath() + " " + args + (both ? " 2>&1" : " 2>/dev/null");
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  out->clear();
  for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the host for its exit status alone; its output is dropped.
inline int runHost(const std::string &args) {
  std::string cmd = hostPath() + " " + args + " >/dev/null 2>&1";
  int status = system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
