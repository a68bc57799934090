/*
 * Drives a signal through connecting, emitting and disconnecting, with slots that record their
 * calls in local variables. A connection object ties a slot to the signal, and ending it by a call
 * or by destruction stops further calls. The last two tests change the connections from inside a
 * slot and let a connection outlive its signal.
 */
#include "Support/Signal.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace quorvelin {
namespace {

TEST(Signal, CallsConnectedSlotsInOrderUntilTheirConnectionEnds) {
    Signal<int> signal;
    std::vector<int> calls;
    auto first = signal.connect([&](int v) { calls.push_back(v); });
    std::optional<Signal<int>::Connection> second = signal.connect([&](int v) { calls.push_back(v * 10); });
    signal.emit(1);
    // Destroying the connection object is enough to disconnect, so emitting 2 adds only 2 and not
    // 20.
    second.reset();
    signal(2);
    first.disconnect();
    signal.emit(3);
    EXPECT_EQ(calls, (std::vector<int>{1, 10, 2}));
    EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(Signal, SlotsMayDisconnectAndConnectDuringEmission) {
    Signal<> signal;
    int a = 0;
    int b = 0;
    Signal<>::Connection second;
    Signal<>::Connection late;
    auto first = signal.connect([&] {
        ++a;
        second.disconnect();
        late = signal.connect([&] { ++b; });
    });
    second = signal.connect([&] { b += 100; });
    signal.emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0); // disconnected before its turn; the new slot waits for the next emission
    first.disconnect();
    signal.emit();
    EXPECT_EQ(b, 1);
}

TEST(Signal, ConnectionMayOutliveTheSignal) {
    Signal<>::Connection connection;
    {
        Signal<> signal;
        connection = signal.connect([] {});
    }
    connection.disconnect();
    SUCCEED();
}

} // namespace
} // namespace quorvelin
