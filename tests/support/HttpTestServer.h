// A small HTTP/1.0 server for tests, on 127.0.0.1 at a free port, serving a
// fixed table of routes from its own thread.  A route answers with a status,
// extra headers and a body, or stalls: it sends its headers and the first
// bytes of the body, then nothing until the server stops.  An endless route
// sends its body over and over without a length, until the client goes, the
// server stops or 256 MiB have gone.  The server counts the requests of each
// path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer {
 public:
  struct Route {
    int status = 200;
    std::string headers;  // extra header lines, each ending in "\r\n"
    std::string body;
    bool stall = false;
    bool endless = false;
  };

  HttpTestServer() {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(listenFd_, 16) != 0) {
      close(listenFd_);
      listenFd_ = -1;
      return;
    }
    socklen_t len = sizeof(addr);
    getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }

  ~HttpTestServer() { stop(); }

  void addRoute(const std::string &path, const Route &route) { routes_[path] = route; }

  bool start() {
    if (listenFd_ < 0) return false;
    thread_ = std::thread([this] { acceptLoop(); });
    return true;
  }

  void stop() {
    if (stopping_.exchange(true)) return;
    if (thread_.joinable()) thread_.join();
    for (std::thread &t : workers_)
      if (t.joinable()) t.join();
    if (listenFd_ >= 0) close(listenFd_);
  }

  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // The requests made so far for path.
  int requests(const std::string &path) {
    std::lock_guard<std::mutex> hold(countsLock_);
    return counts_[path];
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string path;
    size_t sp = request.find(' ');
    if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    {
      std::lock_guard<std::mutex> hold(countsLock_);
      ++counts_[path];
    }
    auto it = routes_.find(path);
    Route r;
    if (it == routes_.end()) {
      r.status = 404;
      r.body = "not found";
    } else {
      r = it->second;
    }
    std::string reason = r.status == 200 ? "OK" : r.status == 302 ? "Found" : "Not Found";
    std::string head = "HTTP/1.0 " + std::to_string(r.status) + " " + reason + "\r\n" + r.headers;
    if (!r.endless) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    sendAll(fd, head);
    if (r.endless) {
      size_t sent = 0;
      while (!stopping_ && !r.body.empty() && sent < (size_t(256) << 20) && sendAll(fd, r.body))
        sent += r.body.size();
    } else if (r.stall) {
      sendAll(fd, r.body.substr(0, r.body.size() / 2));
      while (!stopping_) usleep(10000);
    } else {
      sendAll(fd, r.body);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }

  static bool sendAll(int fd, const std::string &s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::map<std::string, Route> routes_;
  std::mutex countsLock_;
  std::map<std::string, int> counts_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
};
