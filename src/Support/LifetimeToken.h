#pragma once

#include <memory>
#include <utility>

namespace quorvelin {

// Tells work that finishes later whether the object that started it still exists. The owner holds
// the token as its last member, so that it goes first; callbacks carry a Weak or a bound function.
// Lock a Weak, and destroy the owner, on one thread (the UI thread): a pointer lock() returns stays
// valid until that thread gets back to its event loop. Weak itself may be copied on any thread.
template <typename T> class LifetimeToken {
public:
    class Weak {
    public:
        Weak() = default;

        // The owner, or null once it is gone.
        T* lock() const {
            const auto owner = m_owner.lock();
            return owner ? *owner : nullptr;
        }

    private:
        friend class LifetimeToken;
        explicit Weak(std::weak_ptr<T* const> owner)
            : m_owner(std::move(owner)) {}

        std::weak_ptr<T* const> m_owner;
    };

    explicit LifetimeToken(T& owner)
        : m_owner(std::make_shared<T* const>(&owner)) {}
    LifetimeToken(const LifetimeToken&) = delete;
    LifetimeToken& operator=(const LifetimeToken&) = delete;

    Weak weak() const { return Weak(m_owner); }

    // A function that calls `f(owner, arguments...)` while the owner lives, and does nothing after.
    template <typename F> auto bind(F f) const {
        return [owner = weak(), f = std::move(f)](auto&&... arguments) mutable {
            if (T* const self = owner.lock()) {
                f(*self, std::forward<decltype(arguments)>(arguments)...);
            }
        };
    }

private:
    std::shared_ptr<T* const> m_owner;
};

} // namespace quorvelin
