#pragma once

#include "UI/Composer/ComposerSender.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvelin::testing {

// Keeps every send until the test completes it, as the UI thread would, later.
class FakeComposerSender : public ComposerSender {
public:
    void send(ComposedRequest request, std::function<void(ComposedResponse)> completion) override {
        requests.push_back(std::move(request));
        m_completions.push_back(std::move(completion));
    }

    // Runs the completion of the send at `index` (in sending order) with `response`.
    void complete(std::size_t index, ComposedResponse response) {
        std::function<void(ComposedResponse)> completion = std::move(m_completions.at(index));
        completion(std::move(response));
    }

    std::vector<ComposedRequest> requests;

private:
    std::vector<std::function<void(ComposedResponse)>> m_completions;
};

// A request with a fresh id, as every hand-off to the composer makes one.
inline ComposedRequest composedRequest(std::string method, std::string url,
                                       std::map<std::string, std::string> headers = {},
                                       std::string body = {}) {
    ComposedRequest made;
    made.method = std::move(method);
    made.url = std::move(url);
    made.headers = std::move(headers);
    made.body = std::move(body);
    return made;
}

} // namespace quorvelin::testing
