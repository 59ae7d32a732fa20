// The studio's front door: the token guards every request, and answers come only from the
// bundled assets or the API.
#include "cli/studio/assets.h"
#include "cli/studio/http_server.h"
#include "cli/studio/router.h"
#include "cli/studio/token.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace strewel::studio {
namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";

struct RouterFixture : ::testing::Test {
    std::vector<std::string> apiCalls;
    Router router{kToken, [this](const std::string &endpoint, const HttpRequest &) {
                      apiCalls.push_back(endpoint);
                      return HttpReply::text(200, "api " + endpoint);
                  }};

    HttpReply get(const std::string &path, const std::string &method = "GET") {
        HttpRequest r;
        r.method = method;
        r.path = path;
        return router.handle(r);
    }
};

std::string sourceFile(const std::string &relative) {
    std::ifstream in(testing::sourcePath(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RouterFixture, RequestsWithoutTheTokenAreRefused) {
    for (const char *path : {"/", "/index.html", "/studio.js", "/api/state", "//studio.js",
                             "/0123456789abcdef0123456789abcdeX/studio.js", // one digit wrong
                             "/0123456789abcdef0123456789abcde/studio.js",  // one digit short
                             "/0123456789abcdef0123456789abcdef0/studio.js",
                             "/0123456789abcdef0123456789abcdef", // no slash after it
                             "/studio.js/0123456789abcdef0123456789abcdef/", "", "relative"}) {
        HttpReply reply = get(path);
        EXPECT_EQ(reply.status, 403) << path;
        EXPECT_EQ(reply.body.find("three"), std::string::npos) << path;
    }
    // The token is looked for in the path only.
    HttpRequest r;
    r.method = "GET";
    r.path = "/api/state";
    r.query["token"] = kToken;
    EXPECT_EQ(router.handle(r).status, 403);
    EXPECT_TRUE(apiCalls.empty());
}

TEST_F(RouterFixture, AssetsAreServedFromTheBundleOnly) {
    struct Case {
        const char *path;
        int status;
        const char *mime;
    };
    for (const Case &c : std::initializer_list<Case>{
             {"/index.html", 200, "text/html; charset=utf-8"},
             {"/", 200, "text/html; charset=utf-8"},
             {"/studio.js", 200, "text/javascript; charset=utf-8"},
             {"/three.module.js", 200, "text/javascript; charset=utf-8"},
             {"/OrbitControls.js", 200, "text/javascript; charset=utf-8"},
             {"/studio.css", 200, "text/css; charset=utf-8"},
             {"/../../CMakeLists.txt", 404, nullptr},
             {"/%2e%2e/CMakeLists.txt", 404, nullptr},
             {"/web/studio.js", 404, nullptr},
             {"/CMakeLists.txt", 404, nullptr},
             {"/etc/passwd", 404, nullptr},
         }) {
        HttpReply reply = get("/" + kToken + c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        if (c.mime) {
            EXPECT_EQ(reply.contentType, c.mime) << c.path;
        }
    }
    EXPECT_EQ(get("/" + kToken + "/studio.js").body, sourceFile("cli/studio/web/studio.js"));
    EXPECT_EQ(get("/" + kToken + "/").body, sourceFile("cli/studio/web/index.html"));
    EXPECT_EQ(get("/" + kToken + "/studio.js", "POST").status, 405);
    EXPECT_TRUE(apiCalls.empty());
}

TEST_F(RouterFixture, ApiPathsReachTheApiWithTheirEndpoint) {
    EXPECT_EQ(get("/" + kToken + "/api/state").body, "api state\n");
    EXPECT_EQ(get("/" + kToken + "/api/run", "POST").body, "api run\n");
    EXPECT_EQ(apiCalls, (std::vector<std::string>{"state", "run"}));
    HttpReply reply = get("/" + kToken + "/api/state");
    bool noStore = false;
    for (const auto &h : reply.headers) noStore |= h.first == "Cache-Control" && h.second == "no-store";
    EXPECT_TRUE(noStore);
}

TEST_F(RouterFixture, AFailingHandlerGivesAnErrorReplyNotAnException) {
    Router failing(kToken, [](const std::string &, const HttpRequest &) -> HttpReply {
        throw std::runtime_error("boom");
    });
    HttpRequest r;
    r.method = "GET";
    r.path = "/" + kToken + "/api/state";
    HttpReply reply = failing.handle(r);
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("boom"), std::string::npos);
}

TEST(Token, IsLongFreshAndHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string token = makeToken();
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    EXPECT_FALSE(sameSecret("abc", "abcd"));
}

// Over a real socket: the server listens on the loopback address and every method goes through
// the token check.
TEST(HttpServerOnLoopback, RefusesWithoutTheTokenAndServesWithIt) {
    Router router(kToken, [](const std::string &endpoint, const HttpRequest &request) {
        return HttpReply::text(200, request.method + " " + endpoint);
    });
    HttpServer server([&](const HttpRequest &r) { return router.handle(r); });
    std::string error;
    int port = server.bindLoopback(0, error);
    ASSERT_GT(port, 0) << error;
    std::thread serving([&] { server.serve(); });

    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto status = [](const httplib::Result &r) { return r ? r->status : -1; };
    EXPECT_EQ(status(client.Get("/index.html")), 403);
    EXPECT_EQ(status(client.Post("/api/run", "", "application/json")), 403);
    EXPECT_EQ(status(client.Delete("/" + kToken.substr(1) + "x/api/run")), 403);
    EXPECT_EQ(status(client.Put("/x/", "", "text/plain")), 403);
    auto page = client.Get(("/" + kToken + "/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<title>Strewel Studio</title>"), std::string::npos);
    auto api = client.Post(("/" + kToken + "/api/undo").c_str(), "{}", "application/json");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->body, "POST undo\n");

    server.stop();
    serving.join();
}

} // namespace
} // namespace strewel::studio
