// A small HTTP server on 127.0.0.1 for download tests: answers every request with one
// canned response and remembers the requests it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

// One thread serves the connections one after another. The response and the port are set before it
// starts and do not change afterwards, so only the list of requests needs the lock.
class TLocalHttpServer {
 public:
  // `response` is sent as it is (status line, headers, body); the connection then closes.
  explicit TLocalHttpServer(std::string response) : response_(std::move(response)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it chose.
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    // Started last, because Serve accepts on the listening socket at once.
    thread_ = std::thread([this] { Serve(); });
  }
  ~TLocalHttpServer() {
    // The flag is set before the shutdown, which wakes a blocked accept on Linux. The join must
    // finish before the members that Serve uses are destroyed.
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

  int Port() const { return port_; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
  }

  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  // Announces the whole body but sends only its first half.
  static std::string CutShort(const std::string& body) {
    // A 9-byte body is announced as 9 but only 4 bytes are sent.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 2);
  }

 private:
  void Serve() {
    while (!stop_) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // A request may arrive in several pieces, so the end of the headers is searched for in all
      // the text so far. A request body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      {
        std::lock_guard<std::mutex> lock(lock_);
        // Stored before the response goes out, so a client that has its answer will find its
        // request in the list.
        requests_.push_back(request);
      }
      for (size_t sent = 0; sent < response_.size();) {
        // MSG_NOSIGNAL turns a connection closed by the client into an error return instead of a
        // SIGPIPE that would end the test process. A send may take only part of the data, hence
        // the loop.
        const ssize_t n = send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      shutdown(client, SHUT_RDWR);
      close(client);
    }
  }

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> requests_;
};

}  // namespace velmora::test
