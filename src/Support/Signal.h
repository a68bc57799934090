#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorvelin {

// A list of callbacks to announce a change to. Single-threaded: connect, disconnect and emit on the
// owner's thread. A slot may disconnect itself or others while being called; a slot connected
// during an emission is first called by the next one.
template <typename... Args> class Signal {
    struct Slot {
        std::function<void(Args...)> call;
        bool connected = true;
    };
    using Slots = std::vector<std::shared_ptr<Slot>>;

public:
    // Disconnects on destruction; hold it as long as the slot should stay connected.
    class Connection {
    public:
        Connection() = default;
        Connection(Connection&& other) noexcept
            : m_slot(std::move(other.m_slot)) {}
        Connection& operator=(Connection&& other) noexcept {
            if (this != &other) {
                disconnect();
                m_slot = std::move(other.m_slot);
            }
            return *this;
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { disconnect(); }

        void disconnect() {
            if (auto slot = m_slot.lock()) {
                slot->connected = false;
            }
            m_slot.reset();
        }

    private:
        friend class Signal;
        explicit Connection(std::weak_ptr<Slot> slot)
            : m_slot(std::move(slot)) {}
        std::weak_ptr<Slot> m_slot;
    };

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(std::function<void(Args...)> call) {
        prune();
        auto slot = std::make_shared<Slot>(Slot{std::move(call)});
        m_slots.push_back(slot);
        return Connection(slot);
    }

    void emit(Args... args) const {
        // A snapshot, so slots may connect and disconnect while they are called.
        const Slots snapshot = m_slots;
        for (const auto& slot : snapshot) {
            if (slot->connected) {
                slot->call(args...);
            }
        }
    }
    void operator()(Args... args) const { emit(std::forward<Args>(args)...); }

    std::size_t connectionCount() const {
        return static_cast<std::size_t>(
            std::count_if(m_slots.begin(), m_slots.end(), [](const auto& slot) { return slot->connected; }));
    }

private:
    void prune() {
        std::erase_if(m_slots, [](const auto& slot) { return !slot->connected; });
    }

    Slots m_slots;
};

} // namespace quorvelin
