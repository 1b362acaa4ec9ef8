#pragma once

// Registers the engine in the test's own registry and hands out its application.

#include "automation/testing/error_of.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>

#include "imaging/image.hpp"

inline automation::Value engineApplication()
{
    static const bool registered = automation::RegisterServer(ENGINE_LIBRARY) == 4;
    EXPECT_TRUE(registered);
    return automation::Value(automation::createObject("Photoshop.Application"));
}

inline automation::Value create(const char* progId) { return automation::Value(automation::createObject(progId)); }

using automation::testing::errorOf;

// One pixel of a picture the engine saved, straight alpha, as the tests compare it.
struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << '(' << p.r << ',' << p.g << ',' << p.b << ',' << p.a << ')';
}

inline Pixel at(const imaging::Image& image, int x, int y)
{
    const std::uint8_t* p = image.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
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
