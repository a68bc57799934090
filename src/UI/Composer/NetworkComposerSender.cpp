#include "UI/Composer/NetworkComposerSender.h"

#include "Model/RequestSender.h"

#include <utility>

namespace quorvelin {

NetworkComposerSender::NetworkComposerSender(Dispatcher& dispatcher)
    : m_dispatcher(dispatcher) {}

void NetworkComposerSender::send(ComposedRequest request, std::function<void(ComposedResponse)> completion) {
    RequestSender::send(std::move(request), m_dispatcher, std::move(completion));
}

} // namespace quorvelin
