#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvelin::testing {

// How a read until the server closes ended.
enum class ReadEnd { closed, reset, timedOut, failed };

struct RawReply {
    std::string bytes;
    ReadEnd end = ReadEnd::failed;
};

// A small blocking TCP client for loopback: connect, send bytes, read until the server closes.
// Every step has a time-out; none throws. Not thread-safe; one client per thread.
class RawHttpClient {
public:
    enum class Family { v4, v6 };
    static constexpr std::chrono::milliseconds kDefaultTimeout{10'000};

    // Makes the socket at once (so a test can hold a descriptor before it connects).
    explicit RawHttpClient(Family family = Family::v4);
    ~RawHttpClient();
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool valid() const { return m_fd >= 0; }
    int nativeHandle() const { return m_fd; }

    // Connects to 127.0.0.1 or ::1, by family.
    bool connect(std::uint16_t port, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Sends every byte; false when the peer closed or reset, or the time ran out.
    bool send(std::string_view bytes, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Ends this side's output; the server sees the end of the data.
    void shutdownSend();
    // Closes so that the peer sees a reset instead of an orderly end.
    void reset();
    // Everything the server sends until it closes, resets, or the time runs out.
    RawReply readUntilClosed(std::chrono::milliseconds timeout = kDefaultTimeout);

    // One connection: connect, send `request`, read until the server closes.
    static RawReply exchange(std::uint16_t port, std::string_view request,
                             std::chrono::milliseconds timeout = kDefaultTimeout, Family family = Family::v4);

    // A POST of `body` to `path` as an HTTP/1.1 client frames it for 127.0.0.1:port.
    static std::string postRequest(std::uint16_t port, std::string_view path, std::string_view body);

    // A loopback port that nothing listens on once this returns (the system just handed it out).
    static std::uint16_t unusedPort();

private:
    void closeSocket();

    Family m_family;
    int m_fd = -1;
};

} // namespace quorvelin::testing
