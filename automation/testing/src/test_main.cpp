// The main of every GoogleTest program without widgets: a private environment first.
#include "automation/testing/private_environment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    automation::testing::usePrivateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
