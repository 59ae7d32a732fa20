// What the studio's request handling sees of HTTP: plain values, so that the routing and the
// API can be exercised without a socket.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace strewel::studio {

struct HttpRequest {
    std::string method; // "GET", "POST", ...
    std::string path;   // without the query
    std::map<std::string, std::string> query;
    std::string body;
    std::string host; // the Host header as sent

    std::string param(const std::string &name, const std::string &fallback = "") const {
        auto found = query.find(name);
        return found == query.end() ? fallback : found->second;
    }
};

struct HttpReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // Instead of `body`: bytes the studio keeps (a mesh of tens of megabytes), sent as they are
    // rather than copied for every fetch.
    std::shared_ptr<const std::string> shared;
    std::vector<std::pair<std::string, std::string>> headers;

    const std::string &content() const { return shared ? *shared : body; }

    static HttpReply text(int status, const std::string &body) {
        HttpReply r;
        r.status = status;
        r.body = body + "\n";
        return r;
    }
};

} // namespace strewel::studio
