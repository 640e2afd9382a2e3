/*
 * Runs the sockets and threads of a scripted HTTP server. Start binds the listener and launches
 * AcceptLoop, which gives each accepted descriptor to a thread running Serve; Serve goes through
 * ReadRequest, the handler and SendAll in that order. Two signals end the waits: a byte in
 * stopPipe_ that nobody reads, so it stays readable for every poll, and stopping_ with continueCv_
 * for responses waiting between parts. The handler runs outside mutex_, so several connection
 * threads may be in it at once.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tesselo {

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

bool LoopbackHttpServer::Start() {
  // A failure here or below leaves the descriptors opened so far in the members, where Stop finds
  // and closes them.
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 has the kernel pick a free port; getsockname below reads back which one.
  address.sin_port = 0;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
  if (listen(listenFd_, 64) != 0) return false;
  socklen_t length = sizeof(address);
  if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void LoopbackHttpServer::Stop() {
  if (stopPipe_[1] >= 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    continueCv_.notify_all();
    const char byte = 1;
    (void)!write(stopPipe_[1], &byte, 1);
  }
  // Joined before the swap below, so no connection thread can be added after the list is taken.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The joins happen outside the lock, because a connection thread may still need mutex_ to
    // finish.
    threads.swap(connectionThreads_);
  }
  for (std::thread& thread : threads) thread.join();
  // Closed only now, since the joined threads polled these descriptors; the -1 makes a second Stop
  // skip them.
  for (int* fd : {&listenFd_, &stopPipe_[0], &stopPipe_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

uint16_t LoopbackHttpServer::port() const { return port_; }

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LoopbackHttpServer::LocalhostUrl(const std::string& path) const {
  return "http://localhost:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::Continue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A count, not a flag: a Continue that comes before the response waits is kept, and two calls
    // release two parts.
    ++continues_;
  }
  // Wakes all, since threads in Pause share this variable and a single wake-up could go to one of
  // them.
  continueCv_.notify_all();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackHttpServer::targets() const {
  std::vector<std::string> targets;
  for (const Request& request : requests()) targets.push_back(request.target);
  return targets;
}

int LoopbackHttpServer::finished_connections() const { return finished_.load(); }

std::string LoopbackHttpServer::Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void LoopbackHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    connectionThreads_.emplace_back([this, fd] {
      Serve(fd);
      close(fd);
      // Counted after the close, so a test that sees the new count knows the descriptor is already
      // closed.
      ++finished_;
    });
  }
}

bool LoopbackHttpServer::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
  }
  // A hang-up or error on `fd` also counts as readable, and the caller's recv then reports it. A
  // stop wins even when data is waiting.
  return !fds[1].revents;
}

bool LoopbackHttpServer::SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a departed client into an error return instead of a SIGPIPE
    // that would end the test process. One send may take only part of the data, hence the loop.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool LoopbackHttpServer::ReadRequest(int fd, Request* request) {
  std::string data;
  size_t header_end;
  char buffer[4096];
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > 65536 || !WaitReadable(fd)) return false;
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, header_end);
  size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const size_t space1 = request_line.find(' ');
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
  // With no space at all, space1 + 1 wraps to 0 and the check below rejects the line.
  const size_t space2 = request_line.find(' ', space1 + 1);
  if (space1 == std::string::npos || space2 == std::string::npos) return false;
  request->method = request_line.substr(0, space1);
  request->target = request_line.substr(space1 + 1, space2 - space1 - 1);
  // line_end is the line break before the next header; it becomes npos at the last one, as `head`
  // stops short of the blank line.
  while (line_end != std::string::npos) {
    const size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line =
        head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request->headers.emplace_back(line.substr(0, colon), value);
  }
  size_t body_length = 0;
  if (auto length = request->Header("Content-Length")) body_length = std::stoul(*length);
  // The reads above may have taken in the start of the body, so it begins with what is left in
  // `data`.
  request->body = data.substr(header_end + 4);
  while (request->body.size() < body_length) {
    if (!WaitReadable(fd)) return false;
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    request->body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void LoopbackHttpServer::Serve(int fd) {
  Request request;
  if (!ReadRequest(fd, &request)) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the handler runs, so a client that has its response can count on finding the
    // request here.
    requests_.push_back(request);
  }
  const Response response = handler_(request);
  if (!response.sendNothing) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (response.chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else {
      size_t total = 0;
      for (const std::string& part : response.parts) total += part.size();
      head += "Content-Length: " + std::to_string(response.contentLength.value_or(total)) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head)) return;
    for (size_t i = 0; i < response.parts.size(); ++i) {
      if (i > 0 && response.waitBetweenParts && !WaitForContinue()) return;
      if (i > 0 && response.pauseBetweenParts.count() > 0 && !Pause(response.pauseBetweenParts)) {
        return;
      }
      std::string data = response.parts[i];
      if (response.chunked) {
        char size[32];
        // The chunk size is hexadecimal: a 26-byte part goes out after "1a".
        snprintf(size, sizeof(size), "%zx\r\n", data.size());
        data = size + data + "\r\n";
      }
      if (!SendAll(fd, data)) return;
    }
    if (response.end == Response::End::kComplete && response.chunked && !SendAll(fd, "0\r\n\r\n")) {
      return;
    }
  }
  if (response.end == Response::End::kHold) {
    // Until the client closes (or sends more) or the server stops.
    char byte;
    if (WaitReadable(fd)) (void)!recv(fd, &byte, 1, 0);
    return;
  }
  if (response.end == Response::End::kComplete) {
    // Let the client see the whole response before the close.
    shutdown(fd, SHUT_WR);
    char buffer[256];
    // Reads until the client closes, because closing a socket with unread input can reset the
    // connection and lose response data still on its way.
    while (WaitReadable(fd) && recv(fd, buffer, sizeof(buffer), 0) > 0) {
    }
  }
}

bool LoopbackHttpServer::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for returns the predicate's value, true only when stopping. A Continue meanwhile wakes
  // the thread but does not shorten the pause.
  return !continueCv_.wait_for(lock, duration, [this] { return stopping_; });
}

bool LoopbackHttpServer::WaitForContinue() {
  std::unique_lock<std::mutex> lock(mutex_);
  continueCv_.wait(lock, [this] { return stopping_ || continues_ > 0; });
  if (stopping_) return false;
  --continues_;
  return true;
}

}  // namespace tesselo
