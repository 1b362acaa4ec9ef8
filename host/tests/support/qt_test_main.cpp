// The widget tests' main: the real application object, with the translations the program
// loads, so that the windows under test are the program's own.
#include "shell/translations.h"

#include "automation/testing/private_environment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    automation::testing::usePrivateEnvironment();
    QApplication application(argc, argv);
    texmill::installChineseTranslations(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
