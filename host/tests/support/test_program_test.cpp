// The test program stand-ins put back what they replaced, so that one test program made inside
// another (a table of cases within a test) leaves the outer one working.

#include "support/test_program.h"

#include "automation/registry.h"

#include <gtest/gtest.h>

using namespace texmill::testing;

TEST(TestProgramSupport, AnInnerProgramPutsTheOuterOnesDialogsAndRegistryBack)
{
    automation::Dialogs& before = automation::dialogs();
    const std::filesystem::path registryBefore = automation::registry::defaultPath();
    {
        TestProgram outer;
        EXPECT_EQ(&automation::dialogs(), &outer.dialogs);
        EXPECT_EQ(automation::registry::defaultPath(), outer.registryPath());
        {
            TestProgram inner;
            EXPECT_EQ(&automation::dialogs(), &inner.dialogs);
            EXPECT_EQ(automation::registry::defaultPath(), inner.registryPath());
            EXPECT_NE(inner.registryPath(), outer.registryPath());
        }
        EXPECT_EQ(&automation::dialogs(), &outer.dialogs);
        EXPECT_EQ(automation::registry::defaultPath(), outer.registryPath());

        // The outer program still answers: a prepared question is not left to a real dialog.
        outer.dialogs.answers = {automation::Dialogs::Answer::Yes};
        EXPECT_EQ(automation::dialogs().message(nullptr, QStringLiteral("?"), QString(),
                                                automation::Dialogs::Buttons::YesNo, automation::Dialogs::Icon::None),
                  automation::Dialogs::Answer::Yes);
    }
    EXPECT_EQ(&automation::dialogs(), &before);
    EXPECT_EQ(automation::registry::defaultPath(), registryBefore);
}

TEST(TestProgramSupport, EachProgramStartsOnAnEmptyRegistryOfItsOwn)
{
    {
        TestProgram first;
        TestProgram::registerEngineClasses({ApplicationClass});
        EXPECT_TRUE(automation::registry::findClass(ApplicationClass));
    }
    TestProgram second;
    EXPECT_FALSE(automation::registry::findClass(ApplicationClass));
    EXPECT_FALSE(std::filesystem::exists(second.registryPath()));
}
