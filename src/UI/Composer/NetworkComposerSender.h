#pragma once

#include "UI/Composer/ComposerSender.h"

namespace quorvelin {

class Dispatcher;

// Sends for real, through RequestSender, and delivers on the UI thread through `dispatcher`, which
// must outlive every send still under way (the application's lives until the process ends).
class NetworkComposerSender : public ComposerSender {
public:
    explicit NetworkComposerSender(Dispatcher& dispatcher);

    void send(ComposedRequest request, std::function<void(ComposedResponse)> completion) override;

private:
    Dispatcher& m_dispatcher;
};

} // namespace quorvelin
