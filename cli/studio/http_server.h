// The socket side: cpp-httplib listening on the loopback interface only, every method of every
// path handed to one handler. Each request is read whole before a server thread takes it
// (request_gate.h), so a client that sends slowly holds none.
#pragma once

#include "cli/studio/http_types.h"

#include <functional>
#include <memory>
#include <string>

namespace strewel::studio {

class HttpServer {
public:
    explicit HttpServer(std::function<HttpReply(const HttpRequest &)> handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds 127.0.0.1 on `port`, or on a free port the system picks when `port` is 0.
    // Returns the port, or -1 with `error` set.
    int bindLoopback(int port, std::string &error);
    // Serves until stop(); call after bindLoopback.
    void serve();
    // Safe from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace strewel::studio
