#pragma once

// What the Glow tests share: the plug-in and the imaging engine registered in the test's own
// registry, parameter collections as the control packs them, source pictures and the trace file.
// The plug-in is loaded from a copy in the test's private folder: it writes its trace file
// beside its own library, and the build's program folder is no place for a test to write.

#include "automation/testing/error_of.h"
#include "automation/testing/private_environment.h"
#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"

#include "glow/glow_parameters.h"

#include "imaging/png.hpp"
#include "imaging/testing/rgba.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace glow_test {

using automation::Value;

inline Value create(const char* progId) { return Value(automation::createObject(progId)); }

// The copy of the plug-in library that the tests load, placed and registered on first use.
inline const std::filesystem::path& glowLibrary()
{
    static const std::filesystem::path copy = [] {
        const auto folder = automation::testing::privateEnvironmentFolder() / "plug-ins" / "Glow";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(GLOW_LIBRARY, folder / "Glow.dll");
        return folder / "Glow.dll";
    }();
    return copy;
}

inline Value newGlow()
{
    static const bool registered = automation::RegisterServer(glowLibrary().string()) == 4;
    EXPECT_TRUE(registered);
    return create("GlowPlugin.Glow");
}

inline Value engineApplication()
{
    static const bool registered = automation::RegisterServer(ENGINE_LIBRARY) == 4;
    EXPECT_TRUE(registered);
    return create("Photoshop.Application");
}

using automation::testing::errorOf;

// The number and description of the error that `f` raises; 0 and nothing when none.
inline std::pair<std::int32_t, std::string> failureOf(auto&& f)
{
    try {
        f();
    } catch (const automation::Error& e) {
        return {e.number(), e.description()};
    }
    return {0, {}};
}

// The collection in the order and with the types that the parameter control packs, under the
// keys of the plug-in's table.
inline automation::Ref<automation::Collection> glowParameters(bool flash, std::int32_t colour, std::int32_t opacity,
                                                              std::int32_t length)
{
    auto parameters = automation::make<automation::Collection>();
    parameters->add(automation::Boolean{flash}, glow::kParameters[glow::kFlash].key);
    parameters->add(colour, glow::kParameters[glow::kColour].key);
    parameters->add(opacity, glow::kParameters[glow::kOpacity].key);
    parameters->add(length, glow::kParameters[glow::kLength].key);
    return parameters;
}

inline std::filesystem::path tracePath() { return glowLibrary().parent_path() / "text1.txt"; }

// The lines of text1.txt beside the loaded plug-in library; it grows over the whole test
// program, so tests compare before and after.
inline std::vector<std::string> traceLines()
{
    const auto path = tracePath();
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "trace file ends without CR LF";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        static int counter = 0;
        path_ = automation::testing::privateEnvironmentFolder() / ("glow-plugin-test-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using Pixel = imaging::testing::Rgba;
using imaging::testing::at;

inline std::filesystem::path savePng(const imaging::Image& image, const std::filesystem::path& path)
{
    imaging::PngEncoder encoder;
    imaging::save_file_atomically(path, encoder.encode(image));
    return path;
}

inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Saves a copy of `document` as PNG and returns the path.
inline std::filesystem::path saveCopy(const Value& document, const std::filesystem::path& path)
{
    Value options = create("Photoshop.PNGSaveOptions");
    options.let("Interlaced", automation::False);
    document.call("SaveAs", {path.string(), options, automation::True});
    return path;
}

}  // namespace glow_test
