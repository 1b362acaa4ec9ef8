#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace automation;

namespace {

std::string component(const char* variant)
{
    return std::string(COMPONENT_DIR) + "/libcomponent_" + variant + ".so";
}

std::string creationError(std::string_view progId)
{
    try {
        createObject(progId);
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), CannotCreateObject);
        return e.description();
    }
    ADD_FAILURE() << "created " << progId;
    return {};
}

}  // namespace

TEST(RegisterServer, ResultCodesForEveryWayARegistrationEnds)
{
    struct Case {
        std::string path;
        int timeoutMs;
        std::int32_t expected;
    };
    const Case cases[] = {
        {component("registers"), 10000, 4},
        {component("fails"), 10000, 4},  // its own result is not examined
        {component("hangs"), 300, 3},
        {component("crashes"), 10000, InternalError},
        {component("noentry"), 10000, 2},
        {"/no/such/library.dll", 10000, 1},
        {"", 10000, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegisterServer(c.path, c.timeoutMs), c.expected) << c.path;
}

TEST(Creation, ByProgrammaticIdentifierEndToEnd)
{
    ASSERT_EQ(RegisterServer(component("registers")), 4);
    auto where = registry::findClass("testcomponent.REGISTERS");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->libraryPath, std::filesystem::canonical(component("registers")).string());

    Value counter(createObject("TestComponent.registers"));
    EXPECT_EQ(counter.call("increment").toInt32(), 1);
    EXPECT_EQ(counter.call("Increment", {5}).toInt32(), 6);
    Value other(createObject("TestComponent.registers"));
    EXPECT_EQ(other.get("Value").toInt32(), 0);  // a new instance each time

    try {
        counter.call("Fail");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), AutomationError);
        EXPECT_EQ(e.description(), "broken");
        EXPECT_EQ(e.source(), "TestComponent");
    }

    ASSERT_EQ(UnregisterServer(component("registers")), 4);
    EXPECT_FALSE(registry::findClass("TestComponent.registers"));
    EXPECT_NE(creationError("TestComponent.registers").find("TestComponent.registers"),
              std::string::npos);
}

TEST(Creation, FailsWithTheIdentifierNamedWhenAnythingIsMissing)
{
    EXPECT_NE(creationError("Nobody.Registered").find("Nobody.Registered"), std::string::npos);

    registry::ClassRegistration gone;
    gone.progId = "Gone.Library";
    gone.classId = "{00000000-0000-0000-0000-000000000001}";
    gone.libraryPath = "/no/such/library.so";
    registry::registerClass(gone);
    EXPECT_NE(creationError("Gone.Library").find("Gone.Library"), std::string::npos);

    registry::ClassRegistration wrongClass = gone;
    wrongClass.progId = "Wrong.Class";
    wrongClass.libraryPath = component("fails");
    registry::registerClass(wrongClass);
    EXPECT_NE(creationError("Wrong.Class").find("Wrong.Class"), std::string::npos);
}
