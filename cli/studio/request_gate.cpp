// One poll over every connection still sending and a pipe that wakes it for new ones. A
// connection is read without blocking as bytes come and handed on the moment its request is
// whole; the poll's timeout is the nearest deadline, so a connection out of time is closed within
// a few milliseconds of it, whatever the others do.
#include "cli/studio/request_gate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace strewel::studio {

namespace {

using Clock = std::chrono::steady_clock;

void closeSocket(int socket) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

// A short answer, sent without waiting (it fits any socket's buffer), and the connection closed.
// What the client has sent already is read first: closing a socket with bytes unread resets the
// connection, and the client may then lose the answer.
void refuse(int socket, const std::string &status) {
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ssize_t ignored = ::send(socket, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    char unread[16384];
    for (int i = 0; i < 64 && ::recv(socket, unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
    }
    closeSocket(socket);
}

bool startsWithNoCase(const std::string &text, size_t at, const char *prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    return true;
}

} // namespace

RequestGate::Gathering RequestGate::gathering(const std::string &bytes, const Limits &limits, size_t &length) {
    size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return bytes.size() > limits.maxHead ? Gathering::HeadTooLong : Gathering::More;
    size_t head = end + 4;
    if (head > limits.maxHead) return Gathering::HeadTooLong;
    size_t body = 0;
    for (size_t line = bytes.find("\r\n") + 2; line < end; line = bytes.find("\r\n", line) + 2) {
        if (startsWithNoCase(bytes, line, "transfer-encoding:")) return Gathering::Chunked;
        if (!startsWithNoCase(bytes, line, "content-length:")) continue;
        unsigned long long value = std::strtoull(bytes.c_str() + line + 15, nullptr, 10);
        if (value > limits.maxBody) return Gathering::BodyTooLong;
        body = size_t(value);
    }
    length = head + body;
    return bytes.size() >= length ? Gathering::Whole : Gathering::More;
}

RequestGate::RequestGate(Handoff handoff, Limits limits) : handoff_(std::move(handoff)), limits_(limits) {
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { loop(); });
}

RequestGate::~RequestGate() {
    stop();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void RequestGate::admit(int socket) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            closeSocket(socket);
            return;
        }
        admitted_.push_back(socket);
    }
    char one = 1;
    ssize_t ignored = ::write(wake_[1], &one, 1);
    (void)ignored;
}

void RequestGate::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    char one = 1;
    ssize_t ignored = ::write(wake_[1], &one, 1);
    (void)ignored;
    if (thread_.joinable()) thread_.join();
}

bool RequestGate::expired(const Waiting &w, Clock::time_point now) const {
    return w.started ? now >= w.firstByte + limits_.request : now >= w.accepted + limits_.silent;
}

bool RequestGate::readFrom(Waiting &w) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::recv(w.socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) {
            closeSocket(w.socket); // the client went away before its request was whole
            return true;
        }
        if (!w.started) {
            w.started = true;
            w.firstByte = Clock::now();
        }
        w.bytes.append(buffer, size_t(n));
        size_t length = 0;
        switch (gathering(w.bytes, limits_, length)) {
        case Gathering::More: continue;
        case Gathering::Whole: handoff_(w.socket, std::move(w.bytes)); return true;
        case Gathering::HeadTooLong: refuse(w.socket, "431 Request Header Fields Too Large"); return true;
        case Gathering::BodyTooLong: refuse(w.socket, "413 Payload Too Large"); return true;
        case Gathering::Chunked: refuse(w.socket, "411 Length Required"); return true;
        }
    }
}

void RequestGate::loop() {
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            for (int socket : admitted_) {
                Waiting w;
                w.socket = socket;
                w.accepted = Clock::now();
                waiting_.push_back(std::move(w));
            }
            admitted_.clear();
        }
        while (waiting_.size() > limits_.maxWaiting) {
            closeSocket(waiting_.front().socket);
            waiting_.pop_front();
        }
        Clock::time_point now = Clock::now();
        Clock::time_point nearest = now + std::chrono::seconds(1);
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (expired(*it, now)) {
                closeSocket(it->socket);
                it = waiting_.erase(it);
                continue;
            }
            nearest = std::min(nearest, it->started ? it->firstByte + limits_.request : it->accepted + limits_.silent);
            polled.push_back(pollfd{it->socket, POLLIN, 0});
            ++it;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now).count() + 1;
        if (::poll(polled.data(), polled.size(), int(std::max<long long>(wait, 1))) < 0 && errno != EINTR) break;
        if (polled[0].revents) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
        }
        // The list's order is the poll's, from the second entry on; admissions only come in above.
        size_t at = 1;
        for (auto it = waiting_.begin(); it != waiting_.end() && at < polled.size(); ++at) {
            if (polled[at].revents != 0 && readFrom(*it))
                it = waiting_.erase(it);
            else
                ++it;
        }
    }
    for (Waiting &w : waiting_) closeSocket(w.socket);
    waiting_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    for (int socket : admitted_) closeSocket(socket);
    admitted_.clear();
}

} // namespace strewel::studio
