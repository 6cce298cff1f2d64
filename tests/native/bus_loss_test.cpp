#include "gdbus/bus_loss.h"

#include <gtest/gtest.h>

#include "gdbus/bus.h"
#include "ownership/ownership.h"
#include "private_bus.h"

namespace gdbus = platform::gdbus;
namespace ownership = platform::ownership;
using zr::testing::iterate_until;

// This binary holds only tests that end their own bus: the shared connection of a process
// whose bus goes away ends that process unless it was told otherwise.

TEST(BusLoss, TheProcessOutlivesItsSessionBusAndIsToldOnce) {
    zr::testing::BusDaemon daemon;
    auto bus = gdbus::session_bus();
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    int told = 0;
    gdbus::BusLossWatch watch(bus.value().get(), [&told] { ++told; });

    daemon.stop();
    ASSERT_TRUE(iterate_until([&] { return told > 0; }));
    EXPECT_TRUE(g_dbus_connection_is_closed(bus.value().get()));
    // Whatever still uses the connection gets an error, not the end of the process.
    ownership::ErrorSlot error;
    EXPECT_FALSE(g_dbus_connection_emit_signal(bus.value().get(), nullptr, "/a", "a.b", "C",
                                               nullptr, error.out()));
    EXPECT_EQ(told, 1);
    // Later users find no bus rather than the closed connection.
    auto later = gdbus::session_bus();
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error().message, "no session bus: the connection to it is closed");
}

TEST(BusLoss, ABusNameOwnedBeforeTheLossIsReleasedWithoutHarm) {
    zr::testing::BusDaemon daemon;
    auto bus = gdbus::session_bus();
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    bool lost = false;
    gdbus::BusLossWatch watch(bus.value().get(), [&lost] { lost = true; });
    auto name = gdbus::BusName::own(bus.value().get(), "org.zentrova.Test");
    ASSERT_TRUE(name.ok()) << name.error().message;
    daemon.stop();
    ASSERT_TRUE(iterate_until([&] { return lost; }));
    auto again = gdbus::BusName::own(bus.value().get(), "org.zentrova.Other");
    EXPECT_FALSE(again.ok());
}
