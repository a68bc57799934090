/*
 * Checks that callbacks bound through a LifetimeToken reach their owner while it lives and do
 * nothing once it is destroyed, and that copies of a callback and weak handles follow the same
 * owner.
 */
#include "Support/LifetimeToken.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace quorvelin {
namespace {

struct Owner {
    std::string heard;
    // Declared last, so it is destroyed first, while heard still exists.
    LifetimeToken<Owner> token{*this};
};

TEST(LifetimeToken, CallbacksReachTheOwnerWhileItLivesAndNothingAfter) {
    auto owner = std::make_unique<Owner>();
    const LifetimeToken<Owner>::Weak weak = owner->token.weak();
    std::function<void(std::string)> callback =
        owner->token.bind([](Owner& self, const std::string& text) { self.heard += text; });

    EXPECT_EQ(weak.lock(), owner.get());
    callback("a");
    auto copy = callback;
    copy("b");
    EXPECT_EQ(owner->heard, "ab");

    owner.reset();
    EXPECT_EQ(weak.lock(), nullptr);
    callback("c"); // must not touch the freed owner (the sanitizer would say so)
    copy("d");
    EXPECT_EQ(LifetimeToken<Owner>::Weak().lock(), nullptr) << "an empty handle has no owner";
}

} // namespace
} // namespace quorvelin
