#pragma once

#include "Model/RequestSender.h"
#include "UI/Composer/ComposerSender.h"

namespace quorvelin {

class Dispatcher;

// Sends for real, through the RequestSender it owns, and delivers on the UI thread through
// `dispatcher`, which must outlive it. Destroying it cancels the sends under way.
class NetworkComposerSender : public ComposerSender {
public:
    explicit NetworkComposerSender(Dispatcher& dispatcher);

    void send(ComposedRequest request, std::function<void(ComposedResponse)> completion) override;

private:
    RequestSender m_sender;
};

} // namespace quorvelin
