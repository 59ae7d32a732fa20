// The studio's front door: every request must name the run's token as its first path segment
// (the page lives at /TOKEN/ and reaches everything by relative URLs, so the token rides along
// by itself). Below the token, "api/NAME" goes to the API and any other name is looked up in the
// bundled assets; nothing is ever read from disk on a request's word.
//
// The Host header must name the loopback address or localhost with the studio's port: a page of
// another site that gets its name pointed at 127.0.0.1 (DNS rebinding) sends its own name there,
// and is refused even before its token is looked at.
#pragma once

#include "cli/studio/http_types.h"

#include <functional>
#include <string>

namespace strewel::studio {

using ApiHandler = std::function<HttpReply(const std::string &endpoint, const HttpRequest &request)>;

class Router {
public:
    Router(std::string token, int port, ApiHandler api)
        : token_(std::move(token)), port_(std::to_string(port)), api_(std::move(api)) {}

    // Never throws: a failing handler gives 500.
    HttpReply handle(const HttpRequest &request) const;

private:
    HttpReply route(const HttpRequest &request) const;

    bool hostAllowed(const std::string &host) const;

    std::string token_;
    std::string port_;
    ApiHandler api_;
};

} // namespace strewel::studio
