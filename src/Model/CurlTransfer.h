#pragma once

#include "Model/ComposedRequest.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace quorvelin {

// One send of a ComposedRequest with libcurl: http and https only, no cookie engine, no cache,
// redirects followed, every encoding libcurl knows decoded. Whatever comes back, a failure
// included, becomes a ComposedResponse.
class CurlTransfer {
public:
    struct Limits {
        // Limit on resolving and connecting (TLS handshake included).
        std::chrono::milliseconds connectTimeout{60'000};
        // Limit on a stretch with no byte sent or received, counted from the hand-off.
        std::chrono::milliseconds idleTimeout{60'000};
    };

    CurlTransfer() = default;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The whole send, blocking, on the calling thread. Never throws: every failure arrives in
    // ComposedResponse::error. Once per object.
    ComposedResponse perform(const ComposedRequest& request, const Limits& limits);
    // From any thread: a perform() under way stops within moments, one not begun stops at once; the
    // response then says "cancelled".
    void cancel();

private:
    ComposedResponse performUnguarded(const ComposedRequest& request, const Limits& limits);
    // The multi handle cancel() wakes; null outside the transfer loop.
    void attach(void* multi);

    std::atomic<bool> m_cancelled = false;
    std::mutex m_mutex;
    void* m_multi = nullptr;
};

} // namespace quorvelin
