/*
 * Passes a send straight to its RequestSender, moving the request and the completion along rather
 * than copying them.
 */
#include "UI/Composer/NetworkComposerSender.h"

#include <utility>

namespace quorvelin {

NetworkComposerSender::NetworkComposerSender(Dispatcher& dispatcher)
    : m_sender(dispatcher) {}

void NetworkComposerSender::send(ComposedRequest request, std::function<void(ComposedResponse)> completion) {
    m_sender.send(std::move(request), std::move(completion));
}

} // namespace quorvelin
