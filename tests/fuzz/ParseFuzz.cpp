#include "Server/HTTPFraming.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// libFuzzer entry: any bytes as the receive buffer of one connection. Beyond not crashing, a framed
// request must be what its head says, and stay the same when more bytes follow.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvelin::HTTPFraming;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto request = HTTPFraming::parse(bytes);
    if (!request) {
        return 0;
    }
    const HTTPFraming::Head head = HTTPFraming::readHead(bytes);
    if (head.status != HTTPFraming::Status::complete || request->body.size() != head.contentLength ||
        head.bodyOffset + head.contentLength > size) {
        std::abort();
    }
    std::string extended(bytes);
    extended += "\r\n\r\nGET / HTTP/1.1\r\n\r\n";
    if (HTTPFraming::parse(extended) != request) {
        std::abort();
    }
    return 0;
}
