/*
 * Checks the command permissions that permissions() builds for the page windows. A table of single
 * calls goes through allows(command, window, local_origin), and two more tests sweep the whole
 * table. Together they pin down three things: every command of command_names() is open to any
 * window at the local origin, only "main" and "mini" get the four event commands, and a page of
 * another origin gets nothing.
 */
#include "bridge/permissions.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/commands.h"

namespace zr::bridge {
namespace {

// One call, and whether allows() must let it through; local_origin tells whether the calling page
// is at the program's own origin.
struct CallCase {
    std::string command;
    std::string window;
    bool local_origin;
    bool allowed;
};

// Names each case after its call, so a failing parameter shows up readably in gtest's output.
void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.command << " from " << c.window << (c.local_origin ? " (local)" : " (other origin)");
}

class PagePermissions : public ::testing::TestWithParam<CallCase> {};

TEST_P(PagePermissions, DecideACall) {
    const CallCase& c = GetParam();
    EXPECT_EQ(permissions().allows(c.command, c.window, c.local_origin), c.allowed);
}

// The sweep below allows every command of command_names() from the local origin, so each command
// denied here at the local origin is thereby shown to lie outside that table. The empty name is
// one of them.
INSTANTIATE_TEST_SUITE_P(
    Calls, PagePermissions,
    ::testing::Values(
        // The event commands, for "main" and "mini".
        CallCase{"event:listen", "mini", true, true}, CallCase{"event:emit", "mini", true, true},
        CallCase{"event:emit_to", "main", true, true},
        CallCase{"event:unlisten", "main", true, true},
        CallCase{"event:emit", "other", true, false},
        // Nothing that ends, restarts or updates the program, or changes a window.
        CallCase{"process:exit", "main", true, false},
        CallCase{"process:restart", "mini", true, false},
        CallCase{"updater:check", "main", true, false},
        CallCase{"updater:download_and_install", "main", true, false},
        CallCase{"app:exit", "main", true, false}, CallCase{"window:hide", "main", true, false},
        CallCase{"window:set_position", "mini", true, false},
        CallCase{"window:close", "main", true, false},
        CallCase{"webview:navigate", "main", true, false},
        CallCase{"unknown_command", "main", true, false}, CallCase{"", "main", true, false},
        // A page of another origin in these windows gets nothing at all.
        CallCase{"event:emit", "main", false, false},
        CallCase{"event:listen", "mini", false, false}));

// Includes the "other" window because the command table is open regardless of window, while the
// event grant is bound to "main" and "mini".
TEST(Permissions, EveryCommandOfTheTableFromAnyPageAtTheLocalOriginOnly) {
    const platform::shell::Permissions table = permissions();
    ASSERT_FALSE(command_names().empty());
    for (const std::string& command : command_names()) {
        for (const char* window : {"main", "mini", "other"}) {
            EXPECT_TRUE(table.allows(command, window, true)) << command << " from " << window;
            EXPECT_FALSE(table.allows(command, window, false)) << command << " from " << window;
        }
    }
}

TEST(Permissions, GrantsTheCommandTableAndExactlyTheEventCommandsToTheTwoWindows) {
    const platform::shell::Permissions table = permissions();
    // Compared as vectors, so app_commands must match command_names() in content and in order.
    EXPECT_EQ(table.app_commands, command_names());
    // Exactly one grant, so no other window and no other event command can be granted anywhere
    // else in the table.
    ASSERT_EQ(table.grants.size(), 1U);
    EXPECT_EQ(table.grants[0].windows, (std::vector<std::string>{"main", "mini"}));
    EXPECT_EQ(table.grants[0].commands,
              (std::vector<std::string>{"event:emit", "event:emit_to", "event:listen",
                                        "event:unlisten"}));
}

}  // namespace
}  // namespace zr::bridge
