// The registration template shipped beside the program registers the imaging engine's six
// classes once its folder is filled in.

#include "bridge/registration_script.h"

#include "automation/registry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace texmill;

TEST(ShippedRegisterInfo, ImportedWithTheEngineFolderItResolvesAllSixClasses)
{
    QTemporaryDir scratch;
    const std::filesystem::path folder = scratch.path().toStdString();
    const std::filesystem::path script = folder / "register.reg";
    const std::filesystem::path registry = folder / "registry.reg";
    // A folder name with the characters that a script must escape.
    const std::string engineFolder = "/opt/imaging \"engine\"\\9.0";
    writeRegistrationScript(SHIPPED_REGISTERINFO, script, escapeForRegistryScript(engineFolder));
    automation::registry::importScript(script, registry);

    const char* classes[] = {"Photoshop.Application",     "Photoshop.PNGSaveOptions",  "Photoshop.RGBColor",
                             "Photoshop.ActionDescriptor", "Photoshop.ActionReference", "Photoshop.ActionList"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(classes[i]);
        const auto location = automation::registry::findClass(classes[i], registry);
        ASSERT_TRUE(location);
        EXPECT_EQ(location->classId, "{B5E2B1A0-6C1D-4E8A-9A31-0F3A7C2D5E0" + std::to_string(i + 1) + "}");
        EXPECT_EQ(location->libraryPath, engineFolder + "/imaging.so");
        EXPECT_FALSE(location->control);
    }
}
