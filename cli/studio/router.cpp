/*
 * Turns a request into a reply by checks in a fixed order: the host, then the token, then the API
 * or an asset. A request refused at one step reaches none of the later ones. handle wraps route,
 * so that refusals, assets, API replies and caught exceptions all leave with the same common
 * headers.
 */
#include "cli/studio/router.h"

#include "cli/studio/assets.h"
#include "cli/studio/token.h"

namespace strewel::studio {

namespace {

HttpReply forbidden() { return HttpReply::text(403, "forbidden: this address needs the token strewel studio printed"); }

// Every answer is private to this run and to this page.
void addCommonHeaders(HttpReply &reply) {
    reply.headers.push_back({"Cache-Control", "no-store"});
    reply.headers.push_back({"X-Content-Type-Options", "nosniff"});
    reply.headers.push_back({"Referrer-Policy", "no-referrer"});
    reply.headers.push_back({"X-Frame-Options", "DENY"});
}

} // namespace

bool Router::hostAllowed(const std::string &host) const {
    return host == "127.0.0.1:" + port_ || host == "localhost:" + port_;
}

HttpReply Router::route(const HttpRequest &request) const {
    if (!hostAllowed(request.host))
        return HttpReply::text(403, "forbidden: the studio answers only to 127.0.0.1:" + port_ + " and localhost:" + port_);
    // "/" TOKEN "/" REST: the segment is compared whole, in constant time.
    const std::string &path = request.path;
    // The token needs a slash after it: "/abc" is refused even when abc is the token, while
    // "/abc/" leads to index.html.
    if (path.size() < 2 || path[0] != '/') return forbidden();
    size_t slash = path.find('/', 1);
    if (slash == std::string::npos) return forbidden();
    if (!sameSecret(path.substr(1, slash - 1), token_)) return forbidden();

    // For "/abc/api/state" the slash is at 4, so the token is "abc", the rest "api/state" and the
    // endpoint "state".
    std::string rest = path.substr(slash + 1);
    if (rest.rfind("api/", 0) == 0) return api_(rest.substr(4), request);

    if (request.method != "GET" && request.method != "HEAD") return HttpReply::text(405, "assets are read with GET");
    if (rest.empty()) rest = "index.html";
    const Asset *asset = findAsset(rest);
    if (!asset) return HttpReply::text(404, "not found");
    HttpReply reply;
    reply.contentType = asset->mime;
    // The stored size sets the length, so an asset with zero bytes in it is copied whole.
    reply.body.assign(asset->data, asset->size);
    return reply;
}

HttpReply Router::handle(const HttpRequest &request) const {
    HttpReply reply;
    try {
        reply = route(request);
    } catch (const std::exception &e) {
        reply = HttpReply::text(500, std::string("internal error: ") + e.what());
    } catch (...) {
        reply = HttpReply::text(500, "internal error");
    }
    addCommonHeaders(reply);
    return reply;
}

} // namespace strewel::studio
