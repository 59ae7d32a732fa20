#include "cli/studio/http_server.h"

#include "cli/studio/request_gate.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace strewel::studio {

namespace {

const char *const kLoopback = "127.0.0.1";
const size_t kMaxBody = 1 << 20; // panel answers and commands are a few hundred bytes
// Server threads answer requests that have come whole (RequestGate): none waits on a client
// that sends slowly, so a few serve the page (a long-poll, a mesh, a command) and the rest are
// headroom for held long-polls. A connection serves one request and is closed, so no caller
// (with the token or without) keeps a thread idling for a next request; on the loopback
// interface a fresh connection costs next to nothing.
const size_t kServerThreads = 32;
const int kWriteTimeoutMs = 5000;

HttpRequest toRequest(const httplib::Request &in) {
    HttpRequest out;
    out.method = in.method;
    out.path = in.path;
    for (const auto &param : in.params) out.query.emplace(param.first, param.second);
    out.body = in.body;
    out.host = in.get_header_value("Host");
    return out;
}

bool waitFor(int socket, short events, int ms) {
    pollfd p{socket, events, 0};
    int ready = 0;
    do ready = ::poll(&p, 1, ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void addressOf(int socket, bool peer, std::string &ip, int &port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int got = peer ? ::getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length)
                   : ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    if (got != 0 || address.ss_family != AF_INET) return;
    const sockaddr_in &in = reinterpret_cast<const sockaddr_in &>(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(in.sin_port);
}

// A connection whose request the gate has read whole: a server thread reads those bytes and
// never waits on the client for more.
class GatheredStream : public httplib::Stream {
public:
    GatheredStream(int socket, std::string bytes) : socket_(socket), bytes_(std::move(bytes)) {}

    bool is_readable() const override { return next_ < bytes_.size(); }
    bool is_writable() const override { return waitFor(socket_, POLLOUT, kWriteTimeoutMs); }
    ssize_t read(char *ptr, size_t size) override {
        size_t n = std::min(size, bytes_.size() - next_);
        std::memcpy(ptr, bytes_.data() + next_, n);
        next_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char *ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(socket_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(socket_, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(socket_, false, ip, port); }
    socket_t socket() const override { return socket_; }

private:
    int socket_;
    std::string bytes_;
    size_t next_ = 0;
};

// cpp-httplib's server with the reading of requests taken out of its threads: each accepted
// connection goes to the gate, and a request that has come whole is answered on a thread of
// the pool.
class GatedServer : public httplib::Server {
public:
    GatedServer()
        : gate_([this](int socket, std::string bytes) { hand(socket, std::move(bytes)); }, gateLimits()) {
        // Accepted connections are given to the gate on the accepting thread: that takes no time.
        new_task_queue = [] { return new InlineTasks; };
    }
    ~GatedServer() override { stopAll(); }

    // After httplib's stop(): no connection is accepted any more.
    void stopAll() {
        gate_.stop();
        std::lock_guard<std::mutex> lock(poolMutex_);
        if (pool_) pool_->shutdown();
        pool_.reset();
    }

private:
    struct InlineTasks : httplib::TaskQueue {
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override {}
    };

    static RequestGate::Limits gateLimits() {
        RequestGate::Limits limits;
        limits.maxBody = kMaxBody;
        return limits;
    }

    bool process_and_close_socket(socket_t socket) override {
        gate_.admit(socket);
        return true;
    }

    // On the gate's thread, where nothing may escape: a request that cannot be queued (no
    // memory, no thread to be had) is dropped with its connection.
    void hand(int socket, std::string bytes) {
        try {
            std::lock_guard<std::mutex> lock(poolMutex_);
            if (!pool_) pool_ = std::make_unique<httplib::ThreadPool>(kServerThreads);
            auto shared = std::make_shared<std::string>(std::move(bytes));
            pool_->enqueue([this, socket, shared] { answer(socket, std::move(*shared)); });
        } catch (...) {
            ::shutdown(socket, SHUT_RDWR);
            ::close(socket);
        }
    }

    void answer(int socket, std::string bytes) {
        GatheredStream stream(socket, std::move(bytes));
        bool closed = false;
        process_request(stream, true, closed, nullptr);
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
    }

    RequestGate gate_;
    std::mutex poolMutex_;
    std::unique_ptr<httplib::ThreadPool> pool_;
};

} // namespace

struct HttpServer::Impl {
    GatedServer server;
    std::function<HttpReply(const HttpRequest &)> handler;
};

HttpServer::HttpServer(std::function<HttpReply(const HttpRequest &)> handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    auto serve = [this](const httplib::Request &in, httplib::Response &out) {
        HttpReply reply = impl_->handler(toRequest(in));
        out.status = reply.status;
        for (const auto &header : reply.headers) out.set_header(header.first.c_str(), header.second);
        if (reply.content().empty()) {
            out.set_content(std::string(), reply.contentType.c_str());
            return;
        }
        // Sent as it is, never compressed: cpp-httplib compresses a text reply with brotli at its
        // slowest setting when the browser accepts it (about a megabyte a second: three.js alone
        // took 1.4 s to arrive), which on the loopback interface only costs time. A reply of a
        // known length from a provider is written uncompressed.
        std::shared_ptr<const std::string> body =
            reply.shared ? std::move(reply.shared) : std::make_shared<const std::string>(std::move(reply.body));
        out.set_content_provider(body->size(), reply.contentType.c_str(),
                                 [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                     return sink.write(body->data() + offset, length);
                                 });
    };
    // Every path, whatever the method: the handler decides, so nothing slips past its token check.
    const char *any = ".*";
    impl_->server.Get(any, serve);
    impl_->server.Post(any, serve);
    impl_->server.Put(any, serve);
    impl_->server.Patch(any, serve);
    impl_->server.Delete(any, serve);
    impl_->server.Options(any, serve);
    impl_->server.set_payload_max_length(kMaxBody);
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bindLoopback(int port, std::string &error) {
    int bound = port == 0 ? impl_->server.bind_to_any_port(kLoopback)
                          : (impl_->server.bind_to_port(kLoopback, port) ? port : -1);
    if (bound < 0) error = "cannot listen on " + std::string(kLoopback) + (port ? ":" + std::to_string(port) : "");
    return bound;
}

void HttpServer::serve() { impl_->server.listen_after_bind(); }

void HttpServer::stop() {
    impl_->server.stop();
    impl_->server.stopAll();
}

} // namespace strewel::studio
