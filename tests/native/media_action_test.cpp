/*
 * Checks that emit_media_action can be called from a thread other than the one running the app,
 * and that the "media-action" listener receives it as a JSON string once pending work runs.
 */
#include "media/media_action.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/testing/testing_backend.h"

namespace shell = platform::shell;

TEST(EmitMediaAction, WorksFromAnyThreadAndCarriesAJsonString) {
    shell::AppBuilder builder;
    shell::testing::TestApp app = shell::testing::build_test_app(builder);
    std::vector<shell::Json> actions;
    app.handle().listen("media-action",
                        [&actions](const shell::Json& payload) { actions.push_back(payload); });
    std::thread other([handle = app.handle()] { zr::media::emit_media_action(handle, "play"); });
    other.join();
    app.backend->run_pending();
    ASSERT_EQ(actions.size(), 1U);
    EXPECT_TRUE(actions[0].is_string());
    EXPECT_EQ(actions[0].dump(), "\"play\"");
}
