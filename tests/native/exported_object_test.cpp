/*
 * Exports a test object on a private session bus and calls it through a command-line D-Bus client
 * addressed at this connection. A Handler answers the one method with an empty reply and serves
 * only one of the two properties that the introspection XML declares. Getting the
 * undeclared-to-the-handler property must therefore come back as an UnknownProperty error. The
 * suite switches to the private bus once; each test then opens the session bus and exports the
 * object anew.
 */
#include "gdbus/exported_object.h"

#include <gtest/gtest.h>

#include "gdbus/bus.h"
#include "private_bus.h"

namespace gdbus = platform::gdbus;

namespace {

constexpr const char* path = "/org/zentrova/Test";
constexpr const char* xml = R"(<node>
  <interface name="org.zentrova.Test">
    <method name="Nothing"/>
    <property name="Known" type="s" access="read"/>
    <property name="Missing" type="s" access="read"/>
  </interface>
</node>)";

// Answers Nothing with nothing and has the property Known, but not Missing, which its
// introspection data declares.
class Handler final : public gdbus::ObjectHandler {
  public:
    void on_method_call(std::string_view, std::string_view, GVariant*,
                        GDBusMethodInvocation* invocation) override {
        gdbus::reply_empty(invocation);
    }
    GVariant* on_get_property(std::string_view, std::string_view property,
                              GError** error) override {
        if (property == "Known") {
            return g_variant_new_string("here");
        }
        return gdbus::unknown_property(property, error);
    }
};

class ExportedObjectTest : public ::testing::Test {
  protected:
    // This runs once before any SetUp opens the session bus, so every connection the tests make
    // goes to the private bus.
    static void SetUpTestSuite() { zr::testing::use_private_session_bus(); }

    void SetUp() override {
        auto bus = gdbus::session_bus();
        ASSERT_TRUE(bus.ok()) << bus.error().message;
        bus_ = std::move(bus).value();
        // handler_ is declared before object_, so it is destroyed after the object that refers to
        // it.
        object_ = std::make_unique<gdbus::ExportedObject>(bus_.get(), path, handler_);
        ASSERT_TRUE(object_->export_interfaces(xml).ok());
    }

    zr::testing::CommandResult call(const std::string& method,
                                    const std::vector<std::string>& arguments) {
        // The call targets this process's own unique bus name, so the test calls itself over the
        // bus.
        return zr::testing::gdbus_call(g_dbus_connection_get_unique_name(bus_.get()), path, method,
                                       arguments);
    }

    Handler handler_;
    platform::ownership::GObjectPtr<GDBusConnection> bus_;
    std::unique_ptr<gdbus::ExportedObject> object_;
};

}  // namespace

TEST_F(ExportedObjectTest, AnEmptyReplyAnswersTheCall) {
    auto answer = call("org.zentrova.Test.Nothing", {});
    EXPECT_TRUE(answer.ok()) << answer.err;
    // An empty reply prints as an empty tuple.
    EXPECT_EQ(answer.out, "()\n");
}

TEST_F(ExportedObjectTest, APropertyTheHandlerLacksIsAnUnknownProperty) {
    auto known = call("org.freedesktop.DBus.Properties.Get", {"org.zentrova.Test", "Known"});
    EXPECT_TRUE(known.ok()) << known.err;
    EXPECT_EQ(known.out, "(<'here'>,)\n");
    auto missing = call("org.freedesktop.DBus.Properties.Get", {"org.zentrova.Test", "Missing"});
    // Missing is in the XML, so the bus accepts the Get, and the error must come from the
    // handler's unknown_property answer.
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.err.find("org.freedesktop.DBus.Error.UnknownProperty: no property Missing"),
              std::string::npos)
        << missing.err;
}
