/*
 * Registers the engine library once per process and hands tests its application object, with a
 * helper that creates objects by identifier and a temporary folder per test, deleted with its
 * contents on destruction.
 */
#pragma once

// Registers the engine in the test's own registry and hands out its application.

#include "automation/testing/error_of.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/image.hpp"
#include "imaging/testing/rgba.hpp"

inline automation::Value engineApplication()
{
    // Static, so registration runs once per process and every later call checks that first result.
    static const bool registered = automation::RegisterServer(ENGINE_LIBRARY) == 4;
    EXPECT_TRUE(registered);
    return automation::Value(automation::createObject("Photoshop.Application"));
}

inline automation::Value create(const char* progId) { return automation::Value(automation::createObject(progId)); }

using automation::testing::errorOf;

using Pixel = imaging::testing::Rgba;
using imaging::testing::at;

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // The process id and the counter keep folders apart; the third folder of process 812 ends
        // in -812-2.
        path_ = std::filesystem::temp_directory_path() /
                ("imaging-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};
