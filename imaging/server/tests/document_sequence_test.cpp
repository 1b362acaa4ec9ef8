// The engine driven late-bound, call by call, through the sequence that the Glow effect plays,
// and through the ways such a sequence can go wrong.
#include "engine_fixture.h"

#include "imaging/png.hpp"

#include <fstream>

using namespace automation;

namespace {

// 64 x 32, transparent, with an opaque red 48 x 24 block at (8, 4) that has a 16 x 8 hole.
std::filesystem::path writeSource(const std::filesystem::path& folder)
{
    imaging::Image image(64, 32, {0, 0, 0}, 0);
    for (int y = 4; y < 28; ++y)
        for (int x = 8; x < 56; ++x) {
            const bool hole = x >= 24 && x < 40 && y >= 12 && y < 20;
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = hole ? 0 : 255;
        }
    imaging::PngEncoder encoder;
    const auto path = folder / "source.png";
    imaging::save_file_atomically(path, encoder.encode(image));
    return path;
}

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << '(' << p.r << ',' << p.g << ',' << p.b << ',' << p.a << ')';
}

Pixel at(const imaging::Image& image, int x, int y)
{
    const std::uint8_t* p = image.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

Value corners(double w, double h) { return Array{Array{0.0, 0.0}, Array{0.0, h}, Array{w, h}, Array{w, 0.0}}; }

class GlowSequence : public ::testing::Test {
protected:
    Value app = engineApplication();
    TempFolder folder;
    Value id(const char* code) { return app.call("CharIDToTypeID", {code}); }

    void selectSimilarAtOrigin(std::int32_t tolerance = 20)
    {
        Value ref = create("Photoshop.ActionReference");
        ref.call("PutProperty", {id("Chnl"), id("fsel")});
        Value point = create("Photoshop.ActionDescriptor");
        point.call("PutUnitDouble", {id("Hrzn"), id("#Pxl"), 0.0});
        point.call("PutUnitDouble", {id("Vrtc"), id("#Pxl"), 0.0});
        Value d = create("Photoshop.ActionDescriptor");
        d.call("PutReference", {id("null"), ref});
        d.call("PutObject", {id("T   "), id("Pnt "), point});
        d.call("PutInteger", {id("Tlrn"), tolerance});
        d.call("PutBoolean", {id("AntA"), True});
        d.call("PutBoolean", {id("Cntg"), False});
        app.call("ExecuteAction", {id("setd"), d, 3});
    }

    Value outerGlowDescriptor(int red, int green, int blue, double size)
    {
        Value ref = create("Photoshop.ActionReference");
        ref.call("PutProperty", {id("Prpr"), id("Lefx")});
        ref.call("PutEnumerated", {id("Lyr "), id("Ordn"), id("Trgt")});
        Value top = create("Photoshop.ActionDescriptor");
        top.call("PutReference", {id("null"), ref});
        Value effects = create("Photoshop.ActionDescriptor");
        effects.call("PutUnitDouble", {id("Scl "), id("#Prc"), 100.0});
        Value glow = create("Photoshop.ActionDescriptor");
        glow.call("PutBoolean", {id("enab"), True});
        glow.call("PutEnumerated", {id("Md  "), id("BlnM"), id("Scrn")});
        Value colour = create("Photoshop.ActionDescriptor");
        colour.call("PutDouble", {id("Rd  "), red});
        colour.call("PutDouble", {id("Grn "), green});
        colour.call("PutDouble", {id("Bl  "), blue});
        glow.call("PutObject", {id("Clr "), id("RGBC"), colour});
        glow.call("PutUnitDouble", {id("Opct"), id("#Prc"), 75.0});
        glow.call("PutEnumerated", {id("GlwT"), id("BETE"), id("SfBL")});
        glow.call("PutUnitDouble", {id("Ckmt"), id("#Pxl"), 0.0});
        glow.call("PutUnitDouble", {id("blur"), id("#Pxl"), size});
        glow.call("PutUnitDouble", {id("Nose"), id("#Prc"), 0.0});
        glow.call("PutUnitDouble", {id("ShdN"), id("#Prc"), 0.0});
        glow.call("PutBoolean", {id("AntA"), False});
        Value contour = create("Photoshop.ActionDescriptor");
        contour.call("PutString", {id("Nm  "), "默认值"});
        Value curve = create("Photoshop.ActionList");
        for (double v : {0.0, 255.0}) {
            Value p = create("Photoshop.ActionDescriptor");
            p.call("PutDouble", {id("Hrzn"), v});
            p.call("PutDouble", {id("Vrtc"), v});
            curve.call("PutObject", {id("CrPt"), p});
        }
        contour.call("PutList", {id("Crv "), curve});
        glow.call("PutObject", {id("TrnS"), id("ShpC"), contour});
        glow.call("PutUnitDouble", {id("Inpr"), id("#Prc"), 50.0});
        effects.call("PutObject", {id("OrGl"), id("OrGl"), glow});
        top.call("PutObject", {id("T   "), id("Lefx"), effects});
        return top;
    }

    imaging::Image save(const Value& doc)
    {
        Value options = create("Photoshop.PNGSaveOptions");
        options.let("Interlaced", False);
        const auto path = folder.path() / "result.png";
        doc.call("SaveAs", {path.string(), options, True});
        return imaging::read_png_file(path).image;
    }
};

}  // namespace

TEST_F(GlowSequence, BuildsTheEnlargedTintedGlowingDocumentStepByStep)
{
    app.get("Preferences").let("RulerUnits", 1);
    Value source = app.call("Open", {writeSource(folder.path()).string()});
    const double w = source.get("Width").toDouble(), h = source.get("Height").toDouble();
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    EXPECT_EQ(source.get("Layers").get("Count").toInt32(), 1);

    source.get("Selection").call("Select", {corners(w, h)});
    source.get("Selection").call("Copy");

    Value doc = app.get("Documents").call("Add", {w + 10, h + 10});
    EXPECT_EQ(doc.get("Width").toDouble(), 74);
    EXPECT_EQ(doc.get("Height").toDouble(), 42);
    EXPECT_EQ(doc.get("ArtLayers").get("Count").toInt32(), 1);
    EXPECT_EQ(doc.get("ActiveLayer").get("IsBackgroundLayer"), Value(True));

    doc.get("ArtLayers").call("Add");
    EXPECT_EQ(doc.get("ArtLayers").get("Count").toInt32(), 2);
    doc.get("ArtLayers").call("Item", {2}).call("Delete");
    EXPECT_EQ(doc.get("ArtLayers").get("Count").toInt32(), 1);
    EXPECT_EQ(doc.get("Layers", {1}).get("IsBackgroundLayer"), Value(False));

    doc.get("Selection").call("Select", {corners(w, h)});
    doc.call("Paste");
    EXPECT_EQ(doc.get("Layers").get("Count").toInt32(), 2);
    doc.get("ActiveLayer").call("Translate", {5, 5});

    // The pasted image lands in place, then moves by (5, 5): its block now starts at (13, 9).
    imaging::Image moved = save(doc);
    EXPECT_EQ(at(moved, 13, 9), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(moved, 12, 9).a, 0);
    EXPECT_EQ(at(moved, 29, 17).a, 0);  // the hole

    selectSimilarAtOrigin();
    doc.get("Selection").call("Invert");
    doc.get("ArtLayers").call("Add");
    EXPECT_EQ(doc.get("Layers").get("Count").toInt32(), 3);
    Value colour = create("Photoshop.RGBColor");
    colour.let("Blue", 255);
    colour.let("Green", 0);
    colour.let("Red", 255);
    doc.get("Selection").call("Fill", {colour});
    doc.get("ActiveLayer").let("Opacity", 50);
    doc.set("ActiveLayer", doc.get("Layers", {2}));
    app.call("ExecuteAction", {id("setd"), outerGlowDescriptor(255, 0, 255, 6.0), Value()});
    source.call("Close", {2});
    EXPECT_EQ(errorOf([&] { source.get("Width"); }), InvalidArgument);

    const imaging::Image result = save(doc);
    ASSERT_EQ(result.width(), 74);
    ASSERT_EQ(result.height(), 42);
    // Tint at 50 % (the byte 128) over the red image.
    EXPECT_EQ(at(result, 20, 12), (Pixel{255, 0, 128, 255}));
    // Magenta glow around the block, as strong as a straight edge gives it, none in the corner.
    EXPECT_EQ(at(result, 12, 21), (Pixel{255, 0, 255, 152}));
    EXPECT_EQ(at(result, 11, 21).a, 89);
    EXPECT_EQ(at(result, 0, 0).a, 0);
    // The hole is neither tinted nor opaque; the glow shines into it.
    const Pixel hole = at(result, 36, 17);
    EXPECT_LT(hole.a, 255);
    EXPECT_EQ(hole.r, 255);
    EXPECT_EQ(hole.b, 255);
    doc.call("Close", {2});
}

TEST_F(GlowSequence, RefusedActionsChangeNothingAndSayWhy)
{
    Value doc = app.get("Documents").call("Add", {20, 20});
    doc.get("ArtLayers").call("Add");
    doc.get("ArtLayers").call("Item", {2}).call("Delete");
    Value colour = create("Photoshop.RGBColor");
    colour.let("Red", 10);
    doc.get("Selection").call("Select", {corners(10, 10)});
    doc.get("Selection").call("Fill", {colour});
    const imaging::Image before = save(doc);

    EXPECT_EQ(errorOf([&] { app.call("ExecuteAction", {id("Mk  "), create("Photoshop.ActionDescriptor"), 3}); }),
              ActionNotSupported);
    Value noColour = outerGlowDescriptor(1, 2, 3, 6.0);
    noColour.call("GetObjectValue", {id("T   ")}).call("GetObjectValue", {id("OrGl")});
    Value partial = create("Photoshop.ActionDescriptor");
    partial.call("PutReference", {id("null"), noColour.call("GetReference", {id("null")})});
    EXPECT_EQ(errorOf([&] { app.call("ExecuteAction", {id("setd"), partial}); }), InvalidArgument);
    EXPECT_EQ(errorOf([&] { app.call("ExecuteAction", {id("setd"), outerGlowDescriptor(1, 2, 3, 900.0)}); }),
              InvalidArgument);
    EXPECT_EQ(errorOf([&] { selectSimilarAtOrigin(300); }), InvalidArgument);

    const imaging::Image after = save(doc);
    ASSERT_EQ(after.width(), before.width());
    EXPECT_TRUE(std::equal(before.data(), before.data() + before.stride() * before.height(), after.data()));
    // Every play was recorded, the refused ones included.
    EXPECT_GE(app.get("PlayedActions").get("Count").toInt32(), 4);
    doc.call("Close", {2});
}

TEST_F(GlowSequence, BadFilesAndTargetsFailWithNumbersThatSayWhat)
{
    std::ofstream(folder.path() / "text.png") << "not a picture";
    const auto good = writeSource(folder.path());
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(folder.path() / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    EXPECT_EQ(errorOf([&] { app.call("Open", {(folder.path() / "missing.png").string()}); }), FileNotFound);
    EXPECT_EQ(errorOf([&] { app.call("Open", {(folder.path() / "text.png").string()}); }), InvalidFileFormat);
    EXPECT_EQ(errorOf([&] { app.call("Open", {(folder.path() / "cut.png").string()}); }), InvalidFileFormat);

    Value doc = app.call("Open", {good.string()});
    Value options = create("Photoshop.PNGSaveOptions");
    EXPECT_EQ(errorOf([&] { doc.call("SaveAs", {(folder.path() / "no" / "x.png").string(), options, True}); }),
              PathNotFound);
    EXPECT_EQ(errorOf([&] { doc.call("Close", {1}); }), ActionNotSupported);
    doc.call("Close", {2});
    EXPECT_EQ(errorOf([&] { doc.call("Close", {2}); }), InvalidArgument);
    EXPECT_EQ(errorOf([&] { doc.get("Layers", {1}); }), InvalidArgument);
}
