#pragma once

// What the effect plug-in tests share: the plug-in library copied into the test's private
// folder as plug-ins/NAME/NAME.dll and registered there with the imaging engine, in the test's
// own registry; pictures opened in the engine and rendered back; the parameter collection as
// the control packs it; and a document that fails when it is closed.

#include "automation/testing/error_of.h"
#include "automation/testing/private_environment.h"
#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"

#include "imaging/png.hpp"
#include "imaging/testing/rgba.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace effect_test {

using automation::Value;

inline Value create(const char* progId) { return Value(automation::createObject(progId)); }

// Registers a scratch copy of `library` as plug-ins/NAME/NAME.dll, once per name.
inline void registerPlugin(const std::string& name, const std::filesystem::path& library)
{
    const auto folder = automation::testing::privateEnvironmentFolder() / "plug-ins" / name;
    const auto copy = folder / (name + ".dll");
    if (std::filesystem::exists(copy))
        return;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(library, copy);
    EXPECT_EQ(automation::RegisterServer(copy.string()), 4);
}

inline Value engineApplication()
{
    static const bool registered = automation::RegisterServer(ENGINE_LIBRARY) == 4;
    EXPECT_TRUE(registered);
    return create("Photoshop.Application");
}

using Parameters = std::vector<std::pair<const char*, Value>>;

// The collection in the order and with the types the control packs.
inline automation::Ref<automation::Collection> collection(const Parameters& parameters)
{
    auto packed = automation::make<automation::Collection>();
    for (const auto& [key, value] : parameters)
        packed->add(value, key);
    return packed;
}

using Pixel = imaging::testing::Rgba;
using imaging::testing::at;

// A transparent picture with an opaque block of `colour` (red, green, blue) at `block`.
inline imaging::Image blockPicture(int width, int height, int x0, int y0, int w, int h, Pixel colour)
{
    imaging::Image image(width, height, {0, 0, 0}, 0);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = std::uint8_t(colour.r), p[1] = std::uint8_t(colour.g), p[2] = std::uint8_t(colour.b), p[3] = 255;
        }
    return image;
}

// The engine's application and a scratch folder; opens pictures and renders documents.
class EngineSession {
public:
    EngineSession()
    {
        static int counter = 0;
        folder_ = automation::testing::privateEnvironmentFolder() / ("effect-plugin-test-" + std::to_string(counter++));
        std::filesystem::create_directories(folder_);
    }
    ~EngineSession() { std::filesystem::remove_all(folder_); }

    Value app = engineApplication();

    Value open(const imaging::Image& image)
    {
        const auto path = folder_ / ("source" + std::to_string(files_++) + ".png");
        imaging::PngEncoder encoder;
        imaging::save_file_atomically(path, encoder.encode(image));
        return app.call("Open", {path.string()});
    }
    imaging::Image render(const Value& document)
    {
        const auto path = folder_ / ("render" + std::to_string(files_++) + ".png");
        Value options = create("Photoshop.PNGSaveOptions");
        document.call("SaveAs", {path.string(), options, automation::True});
        return imaging::read_png_file(path).image;
    }
    std::int32_t documentCount() { return app.get("Documents").get("Count").toInt32(); }
    std::int32_t playedCount() { return app.get("PlayedActions").get("Count").toInt32(); }
    bool isOpen(const Value& document) { return automation::testing::errorOf([&] { document.get("Width"); }) == 0; }
    const std::filesystem::path& folder() const { return folder_; }

    // `execute` on `source` must be refused by `plugin` with a description holding `says`, and
    // change nothing: no document made, no action played, the source still open (closed here).
    void expectRefusedUnchanged(const std::function<void(const Value&)>& execute, const Value& source,
                                const char* plugin, const char* says)
    {
        const auto documents = documentCount();
        const auto played = playedCount();
        std::string description;
        try {
            execute(source);
            ADD_FAILURE() << "accepted";
        } catch (const automation::Error& e) {
            description = e.description();
            EXPECT_EQ(e.source(), plugin);
        }
        EXPECT_NE(description.find(says), std::string::npos) << description;
        EXPECT_EQ(documentCount(), documents);
        EXPECT_EQ(playedCount(), played);
        ASSERT_TRUE(isOpen(source));
        source.call("Close", {2});
    }

private:
    std::filesystem::path folder_;
    int files_ = 0;
};

// A document that does all a real one does until it is asked to close: a failure at the very
// end of a procedure, after its new document is complete.
class DocumentThatWillNotClose final : public automation::Object {
public:
    explicit DocumentThatWillNotClose(Value real) : real_(std::move(real)) {}

    const automation::TypeInfo& typeInfo() const override
    {
        using D = DocumentThatWillNotClose;
        using automation::Args;
        static const automation::TypeInfo info =
            automation::MemberTable<D>()
                .get("Application", automation::AutoId, [](D& d, Args) { return d.real_.get("Application"); })
                .get("Width", automation::AutoId, [](D& d, Args) { return d.real_.get("Width"); })
                .get("Height", automation::AutoId, [](D& d, Args) { return d.real_.get("Height"); })
                .get("Selection", automation::AutoId, [](D& d, Args) { return d.real_.get("Selection"); })
                .method("Close", automation::AutoId, {{"Saving", false, true}},
                        [](D&, Args) -> Value { automation::raise(automation::DeviceIoError, "test", "无法关闭"); })
                .build("Document", "test");
        return info;
    }

private:
    Value real_;
};

}  // namespace effect_test
