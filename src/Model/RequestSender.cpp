/*
 * Runs each transfer on a thread of its own and brings the result back through the dispatcher. A
 * worker performs the transfer and posts the bound callback, which calls finish() before the
 * caller's completion. The list of sends is touched by the sender's own methods, not by workers,
 * so it has no lock.
 */
#include "Model/RequestSender.h"

#include "Support/Dispatcher.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace quorvelin {

struct RequestSender::Send {
    CurlTransfer transfer;
    std::thread thread;
};

RequestSender::RequestSender(Dispatcher& dispatcher)
    : m_dispatcher(dispatcher) {}

RequestSender::~RequestSender() {
    // Every transfer is cancelled before the first join, so the waits overlap instead of adding
    // up.
    for (const auto& send : m_sends) {
        send->transfer.cancel();
    }
    for (const auto& send : m_sends) {
        if (send->thread.joinable()) {
            send->thread.join();
        }
    }
}

void RequestSender::send(ComposedRequest request, std::function<void(ComposedResponse)> completion,
                         Options options) {
    auto owned = std::make_unique<Send>();
    Send* const record = owned.get();
    // Runs on the UI thread, only while the sender lives.
    auto deliver = m_self.bind(
        [record, completion = std::move(completion)](RequestSender& self, ComposedResponse response) mutable {
            self.finish(record);
            if (completion) {
                completion(std::move(response));
            }
        });
    // The callback is copied here, not moved, because the handler below still needs it when the
    // thread cannot start.
    auto work = [record, request = std::move(request), options, &dispatcher = m_dispatcher,
                 deliver]() mutable {
        ComposedResponse response = record->transfer.perform(request, options);
        try {
            dispatcher.post([deliver = std::move(deliver), response = std::move(response)]() mutable {
                deliver(std::move(response));
            });
        } catch (...) {
            // Nothing is left to tell: the UI thread cannot be reached.
        }
    };
    try {
        // Stored before the thread starts, so a running worker's record always has an owner.
        m_sends.push_back(std::move(owned));
        record->thread = std::thread(std::move(work));
    } catch (const std::exception& e) {
        ComposedResponse response;
        response.error = e.what();
        try {
            m_dispatcher.post([deliver = std::move(deliver), response = std::move(response)]() mutable {
                deliver(std::move(response));
            });
        } catch (...) {
            finish(record);
        }
    }
}

void RequestSender::finish(const Send* send) {
    const auto found = std::find_if(m_sends.begin(), m_sends.end(),
                                    [send](const auto& owned) { return owned.get() == send; });
    // Happens when push_back threw in send(): the record never reached the list, and its pointer
    // is only compared, not followed.
    if (found == m_sends.end()) {
        return;
    }
    // Not joinable when starting the thread failed.
    if ((*found)->thread.joinable()) {
        (*found)->thread.join();
    }
    m_sends.erase(found);
}

} // namespace quorvelin
