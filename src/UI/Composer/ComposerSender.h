#pragma once

#include "Model/ComposedRequest.h"

#include <functional>

namespace quorvelin {

// How the composer hands a request to the network, so tests decide when a send completes.
class ComposerSender {
public:
    virtual ~ComposerSender() = default;

    // Starts sending `request` and returns at once. `completion` runs exactly once, later, on the UI
    // thread (never inside this call), with the result; a failure arrives in its `error`.
    virtual void send(ComposedRequest request, std::function<void(ComposedResponse)> completion) = 0;
};

} // namespace quorvelin
