// The studio's front door: the token guards every request, and answers come only from the
// bundled assets or the API.
#include "cli/studio/assets.h"
#include "cli/studio/http_server.h"
#include "cli/studio/router.h"
#include "cli/studio/token.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace strewel::studio {
namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";
const int kPort = 40123;
const std::string kHost = "127.0.0.1:40123";

struct RouterFixture : ::testing::Test {
    std::vector<std::string> apiCalls;
    Router router{kToken, kPort, [this](const std::string &endpoint, const HttpRequest &) {
                      apiCalls.push_back(endpoint);
                      return HttpReply::text(200, "api " + endpoint);
                  }};

    HttpReply get(const std::string &path, const std::string &method = "GET", const std::string &host = kHost) {
        HttpRequest r;
        r.method = method;
        r.path = path;
        r.host = host;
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
    r.host = kHost;
    EXPECT_EQ(router.handle(r).status, 403);
    EXPECT_TRUE(apiCalls.empty());
}

// A name that resolves to the loopback address (DNS rebinding) brings its own Host header: the
// token alone would not stop a page that learned it, so the host is checked first.
TEST_F(RouterFixture, OnlyTheLoopbackHostWithThePortIsServed) {
    struct Case {
        std::string host;
        int status;
    };
    for (const Case &c : std::vector<Case>{
             {"127.0.0.1:40123", 200},
             {"localhost:40123", 200},
             {"", 403},
             {"127.0.0.1", 403},
             {"localhost", 403},
             {"127.0.0.1:40124", 403},
             {"127.0.0.1:401234", 403},
             {"evil.example:40123", 403},
             {"localhost.evil.example:40123", 403},
             {"LOCALHOST:40123x", 403},
             {"[::1]:40123", 403},
         }) {
        HttpReply reply = get("/" + kToken + "/api/state", "GET", c.host);
        EXPECT_EQ(reply.status, c.status) << c.host;
    }
    EXPECT_EQ(apiCalls.size(), 2u);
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
    Router failing(kToken, kPort, [](const std::string &, const HttpRequest &) -> HttpReply {
        throw std::runtime_error("boom");
    });
    HttpRequest r;
    r.method = "GET";
    r.path = "/" + kToken + "/api/state";
    r.host = kHost;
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
// A server on a free loopback port with a router that answers "METHOD endpoint".
struct LoopbackServer {
    std::unique_ptr<Router> router;
    HttpServer server{[this](const HttpRequest &r) { return router->handle(r); }};
    std::thread serving;
    int port = -1;

    LoopbackServer() {
        std::string error;
        port = server.bindLoopback(0, error);
        EXPECT_GT(port, 0) << error;
        router = std::make_unique<Router>(kToken, port, [](const std::string &endpoint, const HttpRequest &request) {
            return HttpReply::text(200, request.method + " " + endpoint);
        });
        serving = std::thread([this] { server.serve(); });
    }
    ~LoopbackServer() {
        server.stop();
        serving.join();
    }

    // A raw connection, for what an ordinary client would not do; reads give up after `seconds`.
    int connectRaw(int seconds) const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{seconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return fd;
    }
};

// Over a real socket: the server listens on the loopback address and every method goes through
// the token check.
TEST(HttpServerOnLoopback, RefusesWithoutTheTokenAndServesWithIt) {
    LoopbackServer s;
    httplib::Client client("127.0.0.1", s.port);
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
    auto rebound = client.Get(("/" + kToken + "/").c_str(), {{"Host", "attacker.example:" + std::to_string(s.port)}});
    EXPECT_EQ(status(rebound), 403);
}

// A caller without the token is answered and its connection closed at once: it keeps no server
// thread waiting for a next request on a kept-alive connection (which would last seconds).
TEST(HttpServerOnLoopback, ATokenlessConnectionIsClosedAfterItsRefusal) {
    LoopbackServer s;
    int fd = s.connectRaw(1);
    std::string request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
    std::string received;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, size_t(got));
    EXPECT_EQ(got, 0) << "the connection stayed open"; // 0: closed by the server; -1: the read gave up
    EXPECT_EQ(received.rfind("HTTP/1.1 403", 0), 0u) << received;
    ::close(fd);
}

// Connections that never finish their request hold a thread each until the read timeout; the
// pool has room for the page beside them.
TEST(HttpServerOnLoopback, HalfOpenConnectionsDoNotStallThePage) {
    LoopbackServer s;
    std::vector<int> halfOpen;
    for (int i = 0; i < 12; ++i) {
        int fd = s.connectRaw(10);
        std::string start = "GET /" + kToken + "/api/state HTTP/1.1\r\nHost: 127.0";
        ::send(fd, start.data(), start.size(), 0);
        halfOpen.push_back(fd);
    }
    // The server waits 3 seconds for the rest of a request: an answer within 2 seconds came while
    // every one of those connections still held its thread.
    httplib::Client client("127.0.0.1", s.port);
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    auto page = client.Get(("/" + kToken + "/api/state").c_str());
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->body, "GET state\n");
    for (int fd : halfOpen) ::close(fd);
}

// A request that could not be read whole ahead of a server thread (a head too long, a body too
// long or sent in chunks) is refused at once, its connection closed.
TEST(HttpServerOnLoopback, RequestsThatCannotBeGatheredAreRefusedAtOnce) {
    LoopbackServer s;
    std::string host = "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n";
    std::string api = "/" + kToken + "/api/undo HTTP/1.1\r\n";
    struct Case {
        std::string request;
        const char *status;
    };
    for (const Case &c : std::vector<Case>{
             {"POST " + api + host + "Transfer-Encoding: chunked\r\n\r\n4\r\n{}{}", "HTTP/1.1 411"},
             {"POST " + api + host + "Content-Length: 2000000\r\n\r\n{}", "HTTP/1.1 413"},
             {"GET " + api + host + "X-Long: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
             {"GET " + api + host + "X-Long: " + std::string(9000, 'a'), "HTTP/1.1 431"}, // never ends
             {"POST " + api + host + "Content-Length: 2\r\n\r\n{}", "HTTP/1.1 200"},
         }) {
        int fd = s.connectRaw(1);
        ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
        std::string received;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) received.append(buffer, size_t(got));
        EXPECT_EQ(got, 0) << "the connection stayed open: " << c.status;
        EXPECT_EQ(received.rfind(c.status, 0), 0u) << received;
        ::close(fd);
    }
}

// A hundred local connections each sending a byte every half second, none with the token: the
// page's requests are answered at once all the while, and each dripping connection is closed
// a short while after its first byte, its request never whole.
TEST(HttpServerOnLoopback, SlowClientsDoNotHoldTheServer) {
    LoopbackServer s;
    const std::string request = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
    std::vector<int> dripping;
    for (int i = 0; i < 100; ++i) dripping.push_back(s.connectRaw(1));
    std::atomic<bool> done{false};
    std::thread drip([&] {
        for (size_t at = 0; !done && at < request.size(); ++at) {
            for (int fd : dripping) ::send(fd, request.data() + at, 1, MSG_NOSIGNAL);
            for (int wait = 0; wait < 50 && !done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    httplib::Client client("127.0.0.1", s.port);
    client.set_connection_timeout(1);
    client.set_read_timeout(1);
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        auto began = std::chrono::steady_clock::now();
        auto page = client.Get(("/" + kToken + "/api/state").c_str());
        ASSERT_TRUE(page) << "request " << i << ": " << httplib::to_string(page.error());
        EXPECT_EQ(page->body, "GET state\n");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 0.5) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // Over three seconds on: every dripping connection has been closed by the server (a read
    // gives 0, or the connection was reset), none answered.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(3500));
    size_t closed = 0;
    for (int fd : dripping) {
        char byte = 0;
        ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        closed += got == 0 || (got < 0 && errno == ECONNRESET);
    }
    EXPECT_EQ(closed, dripping.size());
    done = true;
    drip.join();
    for (int fd : dripping) ::close(fd);
}

} // namespace
} // namespace strewel::studio
