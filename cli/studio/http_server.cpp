#include "cli/studio/http_server.h"

#include <httplib.h>

namespace strewel::studio {

namespace {

const char *const kLoopback = "127.0.0.1";
const size_t kMaxBody = 1 << 20; // panel answers and commands are a few hundred bytes

HttpRequest toRequest(const httplib::Request &in) {
    HttpRequest out;
    out.method = in.method;
    out.path = in.path;
    for (const auto &param : in.params) out.query.emplace(param.first, param.second);
    out.body = in.body;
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
        out.set_content(std::move(reply.body), reply.contentType.c_str());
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
    impl_->server.set_keep_alive_timeout(2);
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
