#pragma once

#include "Support/Signal.h"

namespace quorvelin {

// Who has just become the active application.
enum class ActiveApplication { simulator, thisApplication, other };

// Tells when another application becomes the active one: `activated` is emitted on the UI thread
// once per change of the active application, not per window.
class ActivationEvents {
public:
    virtual ~ActivationEvents() = default;
    Signal<ActiveApplication> activated;
};

} // namespace quorvelin
