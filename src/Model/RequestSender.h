#pragma once

#include "Model/ComposedRequest.h"
#include "Model/CurlTransfer.h"
#include "Support/LifetimeToken.h"

#include <functional>
#include <list>
#include <memory>

namespace quorvelin {

class Dispatcher;

// Sends ComposedRequests over HTTP(S) from this machine (see CurlTransfer), each on a thread the
// sender owns, so several sends may be under way together. UI thread.
class RequestSender {
public:
    using Options = CurlTransfer::Limits;

    // `dispatcher` must outlive the sender.
    explicit RequestSender(Dispatcher& dispatcher);
    // Cancels the sends under way and waits for their threads; no completion runs afterwards, also
    // none already queued on the dispatcher.
    ~RequestSender();
    RequestSender(const RequestSender&) = delete;
    RequestSender& operator=(const RequestSender&) = delete;

    // Returns at once. `completion` then runs once through the dispatcher (the UI thread) with the
    // result, unless the sender is gone by then; bind it to its own owner's lifetime (a window's
    // LifetimeToken) when that may go first. Never throws: every failure arrives in
    // ComposedResponse::error.
    void send(ComposedRequest request, std::function<void(ComposedResponse)> completion,
              Options options = {});

private:
    struct Send;
    // Joins the thread of a send whose result has arrived and forgets it.
    void finish(const Send* send);

    Dispatcher& m_dispatcher;
    std::list<std::unique_ptr<Send>> m_sends;
    LifetimeToken<RequestSender> m_self{*this};
};

} // namespace quorvelin
