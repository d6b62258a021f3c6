/*
 * Splits a display name into host and number, opens a non-blocking stream socket to that address,
 * sends a bare set-up request and polls for something to read. The deadline is fixed once, before
 * the first connect, and handed down through the helpers, so several candidate addresses share one
 * budget. A helper reports failure as -1, which ends as true; only a connection that was made can
 * lead to false.
 */
#include "platform/x11/X11ConnectionProbe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

namespace {

// What a display name "[host]:number[.screen]" (or "unix:number",
// "tcp/host:number") asks for.
struct DisplayAddress {
  bool local = true;
  std::string host;
  int number = -1;
};

// Writes *out only on success. For example, "tcp/box:1.0" gives host "box", number 1 and not
// local, while ":0" gives an empty host, number 0 and local. The screen part after the dot is not
// examined.
bool parseDisplay(const std::string &name, DisplayAddress *out) {
  size_t colon = name.rfind(':');
  if (colon == std::string::npos || name.empty() || name[0] == '/') return false;
  std::string host = name.substr(0, colon);
  if (host.compare(0, 4, "tcp/") == 0) host = host.substr(4);
  // "host::number" is DECnet, which this platform has not.
  if (!host.empty() && host.back() == ':') return false;
  std::string rest = name.substr(colon + 1);
  size_t digits = 0;
  int number = 0;
  // The bound on number keeps the sum from overflowing: it stops at six digits at the latest when
  // there are no leading zeros. "1234567" stops at 123456, and the leftover 7, not being a dot,
  // gets the name rejected below.
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && number < 100000)
    number = number * 10 + (rest[digits++] - '0');
  if (digits == 0 || (digits < rest.size() && rest[digits] != '.')) return false;
  out->local = host.empty() || host == "unix";
  out->host = host;
  out->number = number;
  return true;
}

// A socket connecting to the address within the time, or -1.
int connectWithin(int family, const sockaddr *address, socklen_t length,
                  std::chrono::steady_clock::time_point deadline) {
  int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, address, length) == 0) return fd;
  // The connect goes on in the background. poll also reports a failed attempt as writable, so
  // SO_ERROR decides. A negative time would make poll wait without limit, hence the check that
  // some is left.
  if (errno == EINPROGRESS) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof(error);
    if (left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) == 1 &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      return fd;
  }
  close(fd);
  return -1;
}

int connectLocal(int number, std::chrono::steady_clock::time_point deadline) {
  std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  // The abstract name first, as Xlib tries it on Linux, then the file.
  for (bool abstract : {true, false}) {
    // An abstract name starts with a zero byte and has no terminator, so the length must count
    // exactly its bytes; the file name counts its terminator instead. For display 0 the path has
    // 17 characters, and both forms add 18 to the offset of sun_path.
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    memcpy(a.sun_path + offset, path.data(), path.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                              path.size() + (abstract ? 0 : 1));
    int fd = connectWithin(AF_UNIX, reinterpret_cast<sockaddr *>(&a), length, deadline);
    if (fd >= 0) return fd;
  }
  return -1;
}

int connectTcp(const std::string &host, int number,
               std::chrono::steady_clock::time_point deadline) {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  std::string port = std::to_string(6000 + number);
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // Stops at the first address that connects. The list is freed only afterwards, because the
  // addresses passed on lie inside it.
  for (addrinfo *a = found; a && fd < 0; a = a->ai_next)
    fd = connectWithin(a->ai_family, a->ai_addr, a->ai_addrlen, deadline);
  freeaddrinfo(found);
  return fd;
}

}  // namespace

bool x11ServerAnswers(const std::string &displayName, int timeoutMs, std::string *why) {
  DisplayAddress address;
  if (!parseDisplay(displayName, &address)) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int fd = address.local ? connectLocal(address.number, deadline)
                         : connectTcp(address.host, address.number, deadline);
  if (fd < 0) return true;
  // A set-up request without authorisation: least significant byte first,
  // protocol 11.0.  Any answer (success, refusal, a request for
  // authentication) shows the server at work.
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool answered = false;
  // Without MSG_NOSIGNAL, a server that has already closed the connection could end the whole
  // process with SIGPIPE.
  if (send(fd, request, sizeof(request), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(request))) {
    for (;;) {
      // Worked out anew on each pass, so that signals interrupting poll cannot stretch the wait
      // beyond the deadline.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p = {fd, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      // A closed connection is an answer too: XOpenDisplay then fails at
      // once.
      answered = r == 1;
      break;
    }
  }
  close(fd);
  if (!answered && why)
    *why = "the X server at " + displayName + " accepted the connection but did not answer";
  return answered;
}
