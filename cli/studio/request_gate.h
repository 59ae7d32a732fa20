// Gathers each connection's whole request before a server thread sees it. A server thread that
// reads a request itself is held for as long as the client takes to send it: a local process
// sending a byte every half second over a hundred connections (no token needed: the token is
// checked once the request is read) would hold every thread, and the page's own requests would
// wait behind them. Here one thread watches every connection still sending, with poll, and hands
// a request on only once all of it has come; a connection that stays silent, or does not finish
// its request in time, is closed without ever reaching a server thread, and one that cannot be
// gathered is refused here.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace strewel::studio {

class RequestGate {
public:
    // Called on the gate's thread with a connection and every byte of its request read so far
    // (its head and, when it says how long its body is, its body); it takes the socket over.
    using Handoff = std::function<void(int socket, std::string bytes)>;

    struct Limits {
        std::chrono::milliseconds silent{2000};  // before the first byte (a browser opens some ahead)
        std::chrono::milliseconds request{2000}; // from the first byte to the last
        size_t maxHead = 8192;                   // a longer head is handed on as it is, to be refused
        size_t maxBody = 1 << 20;                // a longer body too
        size_t maxWaiting = 512;                 // connections gathering at once; the oldest goes first
    };

    RequestGate(Handoff handoff, Limits limits);
    ~RequestGate();
    RequestGate(const RequestGate &) = delete;
    RequestGate &operator=(const RequestGate &) = delete;

    // Watches a freshly accepted connection; safe from any thread.
    void admit(int socket);
    // Ends the gate's thread and closes every connection still gathering. Safe to call twice.
    void stop();

    // Where the request at the start of `bytes` stands. Whole: `length` is its head's length with
    // its body's. A request that cannot be gathered (a head too long, a body too long or sent in
    // chunks, which the page never sends) is answered by the gate with its refusal.
    enum class Gathering { More, Whole, HeadTooLong, BodyTooLong, Chunked };
    static Gathering gathering(const std::string &bytes, const Limits &limits, size_t &length);

private:
    struct Waiting {
        int socket;
        std::chrono::steady_clock::time_point accepted, firstByte;
        bool started = false;
        std::string bytes;
    };

    void loop();
    // True when the connection is done with here: handed on, closed, or out of time.
    bool readFrom(Waiting &w);
    bool expired(const Waiting &w, std::chrono::steady_clock::time_point now) const;

    Handoff handoff_;
    Limits limits_;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::vector<int> admitted_; // handed over by admit, taken in by the loop
    bool stopping_ = false;
    std::list<Waiting> waiting_; // the loop's own: oldest first
    std::thread thread_;
};

} // namespace strewel::studio
