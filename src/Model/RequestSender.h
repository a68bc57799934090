#pragma once

#include "Model/ComposedRequest.h"
#include "Support/Dispatcher.h"

#include <chrono>
#include <functional>

namespace quorvelin {

// Sends a ComposedRequest over HTTP(S) from this machine, with no cookie engine and no cache, and
// turns whatever comes back, a failure included, into a ComposedResponse. Never instantiated.
class RequestSender {
public:
    struct Options {
        // Limit on resolving and connecting (TLS handshake included).
        std::chrono::milliseconds connectTimeout{60'000};
        // Limit on a stretch with no byte sent or received, counted from the hand-off.
        std::chrono::milliseconds idleTimeout{60'000};
    };

    RequestSender() = delete;

    // Returns at once; the request runs on a worker thread of its own, so several sends may be under
    // way together. `completion` then runs exactly once through `dispatcher` (the UI thread) with the
    // result. Never throws: every failure arrives in ComposedResponse::error. The worker keeps only
    // values and a reference to `dispatcher`, which must outlive it (the application's lives until
    // the process ends).
    static void send(ComposedRequest request, Dispatcher& dispatcher,
                     std::function<void(ComposedResponse)> completion);
    static void send(ComposedRequest request, Dispatcher& dispatcher,
                     std::function<void(ComposedResponse)> completion, Options options);
};

} // namespace quorvelin
