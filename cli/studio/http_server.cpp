#include "cli/studio/http_server.h"

#include <httplib.h>

#include <memory>

namespace strewel::studio {

namespace {

const char *const kLoopback = "127.0.0.1";
const size_t kMaxBody = 1 << 20; // panel answers and commands are a few hundred bytes
// cpp-httplib gives each connection a thread from its pool for as long as it lasts. The page
// needs a few (a long-poll, a mesh, a command); the rest are headroom so that a local process
// holding connections open cannot take them all, and one that sends its request slowly or never
// is dropped after the read timeout. A connection serves one request and is closed, so no caller
// (with the token or without) keeps a thread idling for a next request; on the loopback
// interface a fresh connection costs next to nothing.
const size_t kServerThreads = 32;
const time_t kReadTimeoutSeconds = 3;

HttpRequest toRequest(const httplib::Request &in) {
    HttpRequest out;
    out.method = in.method;
    out.path = in.path;
    for (const auto &param : in.params) out.query.emplace(param.first, param.second);
    out.body = in.body;
    out.host = in.get_header_value("Host");
    return out;
}

} // namespace

struct HttpServer::Impl {
    httplib::Server server;
    std::function<HttpReply(const HttpRequest &)> handler;
};

HttpServer::HttpServer(std::function<HttpReply(const HttpRequest &)> handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    auto serve = [this](const httplib::Request &in, httplib::Response &out) {
        HttpReply reply = impl_->handler(toRequest(in));
        out.status = reply.status;
        for (const auto &header : reply.headers) out.set_header(header.first.c_str(), header.second);
        if (reply.body.empty()) {
            out.set_content(std::move(reply.body), reply.contentType.c_str());
            return;
        }
        // Sent as it is, never compressed: cpp-httplib compresses a text reply with brotli at its
        // slowest setting when the browser accepts it (about a megabyte a second: three.js alone
        // took 1.4 s to arrive), which on the loopback interface only costs time. A reply of a
        // known length from a provider is written uncompressed.
        auto body = std::make_shared<std::string>(std::move(reply.body));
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
    // How long a fresh connection may stay silent before its request (a browser opens some ahead).
    impl_->server.set_keep_alive_timeout(2);
    impl_->server.set_keep_alive_max_count(1);
    impl_->server.set_read_timeout(kReadTimeoutSeconds, 0);
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bindLoopback(int port, std::string &error) {
    int bound = port == 0 ? impl_->server.bind_to_any_port(kLoopback)
                          : (impl_->server.bind_to_port(kLoopback, port) ? port : -1);
    if (bound < 0) error = "cannot listen on " + std::string(kLoopback) + (port ? ":" + std::to_string(port) : "");
    return bound;
}

void HttpServer::serve() { impl_->server.listen_after_bind(); }

void HttpServer::stop() { impl_->server.stop(); }

} // namespace strewel::studio
