// The Stroke and the Drop Shadow set through the layer-effects "setd", as plug-ins play them:
// each key reaches the pixels, the effects' scale applies to their lengths, and a descriptor
// the engine cannot draw is refused with the document left as it was.
#include "engine_fixture.h"

#include "imaging/png.hpp"

#include <functional>

using namespace automation;

namespace {

// What the tests expect where nothing was drawn: transparent white.
constexpr Pixel kClear{255, 255, 255, 0};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

class LayerEffectsDescriptor : public ::testing::Test {
protected:
    // Declared first, so app is set before folder and before any helper calls id().
    Value app = engineApplication();
    TempFolder folder;
    // Every key, type, unit and enumeration code below goes through the engine's CharIDToTypeID.
    Value id(const char* code) { return app.call("CharIDToTypeID", {code}); }
    using Edit = std::function<void(Value&)>;

    Value rgb(int red, int green, int blue)
    {
        // The colour descriptor holds red, green and blue as plain doubles; stroke and shadow both
        // put it under Clr.
        Value colour = create("Photoshop.ActionDescriptor");
        colour.call("PutDouble", {id("Rd  "), red});
        colour.call("PutDouble", {id("Grn "), green});
        colour.call("PutDouble", {id("Bl  "), blue});
        return colour;
    }

    // A blue stroke outside, 2 pixels, at 100 %; `edit` changes it before it is put.
    Value stroke(const Edit& edit = {})
    {
        Value d = create("Photoshop.ActionDescriptor");
        d.call("PutBoolean", {id("enab"), True});
        d.call("PutEnumerated", {id("Styl"), id("FStl"), id("OutF")});
        d.call("PutEnumerated", {id("PntT"), id("FrFl"), id("SClr")});
        d.call("PutEnumerated", {id("Md  "), id("BlnM"), id("Nrml")});
        d.call("PutUnitDouble", {id("Opct"), id("#Prc"), 100.0});
        d.call("PutUnitDouble", {id("Sz  "), id("#Pxl"), 2.0});
        d.call("PutObject", {id("Clr "), id("RGBC"), rgb(0, 0, 255)});
        // edit runs after every default is put, so a case can put one of these keys again or add a
        // key the stroke does not have.
        if (edit)
            edit(d);
        return d;
    }

    // A black, unblurred, Multiply shadow at 100 %, 3 pixels below (light from above).
    Value shadow(const Edit& edit = {})
    {
        Value d = create("Photoshop.ActionDescriptor");
        d.call("PutBoolean", {id("enab"), True});
        d.call("PutEnumerated", {id("Md  "), id("BlnM"), id("Mltp")});
        d.call("PutObject", {id("Clr "), id("RGBC"), rgb(0, 0, 0)});
        d.call("PutUnitDouble", {id("Opct"), id("#Prc"), 100.0});
        d.call("PutBoolean", {id("uglg"), False});
        d.call("PutUnitDouble", {id("lagl"), id("#Ang"), 90.0});
        d.call("PutUnitDouble", {id("Dstn"), id("#Pxl"), 3.0});
        d.call("PutUnitDouble", {id("Ckmt"), id("#Pxl"), 0.0});
        d.call("PutUnitDouble", {id("blur"), id("#Pxl"), 0.0});
        d.call("PutUnitDouble", {id("Nose"), id("#Prc"), 0.0});
        d.call("PutBoolean", {id("AntA"), False});
        // The contour is a curve of two points, (0, 0) and (255, 255).
        Value contour = create("Photoshop.ActionDescriptor");
        Value curve = create("Photoshop.ActionList");
        for (double v : {0.0, 255.0}) {
            Value p = create("Photoshop.ActionDescriptor");
            p.call("PutDouble", {id("Hrzn"), v});
            p.call("PutDouble", {id("Vrtc"), v});
            curve.call("PutObject", {id("CrPt"), p});
        }
        contour.call("PutList", {id("Crv "), curve});
        d.call("PutObject", {id("TrnS"), id("ShpC"), contour});
        if (edit)
            edit(d);
        return d;
    }

    // The "setd" of the target layer's effects to the given ones, under the given scale.
    Value effects(std::initializer_list<std::pair<const char*, Value>> items, double scale = 100.0)
    {
        Value ref = create("Photoshop.ActionReference");
        ref.call("PutProperty", {id("Prpr"), id("Lefx")});
        ref.call("PutEnumerated", {id("Lyr "), id("Ordn"), id("Trgt")});
        Value top = create("Photoshop.ActionDescriptor");
        top.call("PutReference", {id("null"), ref});
        Value lefx = create("Photoshop.ActionDescriptor");
        // Scl is put even when items is empty, so effects({}) still plays a descriptor, one with a
        // scale and no effect.
        lefx.call("PutUnitDouble", {id("Scl "), id("#Prc"), scale});
        for (const auto& [key, value] : items)
            lefx.call("PutObject", {id(key), id(key), value});
        top.call("PutObject", {id("T   "), id("Lefx"), lefx});
        return top;
    }

    void play(const Value& descriptor) { app.call("ExecuteAction", {id("setd"), descriptor, 3}); }

    // A 20 x 20 document of one transparent layer, red over the square (5, 5)-(15, 15).
    Value redSquare()
    {
        // Adding a layer and deleting item 2 leaves the one transparent layer the comment above
        // describes.
        Value doc = app.get("Documents").call("Add", {20, 20});
        doc.get("ArtLayers").call("Add");
        doc.get("ArtLayers").call("Item", {2}).call("Delete");
        // The square's corners are 5 and 15, so red covers pixels 5 to 14 in x and y; the cases
        // below count from these edges.
        doc.get("Selection").call("Select", {Array{Array{5.0, 5.0}, Array{5.0, 15.0}, Array{15.0, 15.0}, Array{15.0, 5.0}}});
        Value red = create("Photoshop.RGBColor");
        red.let("Red", 255);
        red.let("Green", 0);
        red.let("Blue", 0);
        doc.get("Selection").call("Fill", {red});
        doc.get("Selection").call("Deselect");
        return doc;
    }

    imaging::Image save(const Value& doc)
    {
        Value options = create("Photoshop.PNGSaveOptions");
        // Every save writes the same result.png, overwriting the last, and reads it back at once.
        const auto path = folder.path() / "result.png";
        doc.call("SaveAs", {path.string(), options, True});
        return imaging::read_png_file(path).image;
    }
};

TEST_F(LayerEffectsDescriptor, EachKeyReachesThePixels)
{
    // expected holds (x, y) points with the pixel each must have.
    struct Case {
        const char* what;
        std::function<Value()> descriptor;
        std::vector<std::pair<std::pair<int, int>, Pixel>> expected;
    };
    const auto put = [&](const char* key, const char* type, const char* value) {
        // [=] copies key, type and value, so the edit stays usable after put returns.
        return [=, this](Value& d) { d.call("PutEnumerated", {id(key), id(type), id(value)}); };
    };
    // With red from 5: an outside 2-pixel stroke covers x 3 and 4; inside, 5 and 6; centred, 4 and
    // 5; scale 200 doubles it to x 1 to 4. The shadow moves the square's rows 5 to 14 down 3 to
    // rows 8 to 17, so rows 15 to 17 show it and 18 is clear; with light at 180° and scale 200 it
    // moves 6 right, to x 11 to 20, which the canvas cuts at 19, and leaves row 16 clear.
    const Case cases[] = {
        {"stroke outside", [&] { return effects({{"FrFX", stroke()}}); },
         {{{3, 10}, kBlue}, {{4, 10}, kBlue}, {{2, 10}, kClear}, {{5, 10}, kRed}}},
        {"stroke inside", [&] { return effects({{"FrFX", stroke(put("Styl", "FStl", "InsF"))}}); },
         {{{4, 10}, kClear}, {{5, 10}, kBlue}, {{6, 10}, kBlue}, {{7, 10}, kRed}}},
        {"stroke centre", [&] { return effects({{"FrFX", stroke(put("Styl", "FStl", "CtrF"))}}); },
         {{{3, 10}, kClear}, {{4, 10}, kBlue}, {{5, 10}, kBlue}, {{6, 10}, kRed}}},
        {"stroke at half opacity",
         [&] { return effects({{"FrFX", stroke([&](Value& d) { d.call("PutUnitDouble", {id("Opct"), id("#Prc"), 50.0}); })}}); },
         {{{4, 10}, Pixel{0, 0, 255, 128}}}},
        {"stroke under the effects' scale", [&] { return effects({{"FrFX", stroke()}}, 200.0); },
         {{{1, 10}, kBlue}, {{0, 10}, kClear}}},
        {"shadow below", [&] { return effects({{"DrSh", shadow()}}); },
         {{{10, 14}, kRed}, {{10, 16}, Pixel{0, 0, 0, 254}}, {{10, 17}, Pixel{0, 0, 0, 251}}, {{10, 18}, kClear}}},
        {"shadow with the light from the left, twice as far by the scale",
         [&] {
             return effects({{"DrSh", shadow([&](Value& d) { d.call("PutUnitDouble", {id("lagl"), id("#Ang"), 180.0}); })}},
                            200.0);
         },
         {{{19, 10}, Pixel{0, 0, 0, 254}}, {{10, 16}, kClear}}},
        {"shadow switched off", [&] { return effects({{"DrSh", shadow([&](Value& d) { d.call("PutBoolean", {id("enab"), False}); })}}); },
         {{{10, 16}, kClear}}},
        // The shadow is the layer's own, not its stroke's, and lies under the stroke.
        {"stroke and shadow together", [&] { return effects({{"FrFX", stroke()}, {"DrSh", shadow()}}); },
         {{{4, 10}, kBlue}, {{10, 16}, kBlue}, {{10, 17}, Pixel{0, 0, 0, 251}}}},
    };
    // Each case gets a fresh document and closes it, so no case sees another's effects.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value doc = redSquare();
        play(c.descriptor());
        const imaging::Image image = save(doc);
        for (const auto& [point, pixel] : c.expected)
            EXPECT_EQ(at(image, point.first, point.second), pixel) << "at " << point.first << ", " << point.second;
        doc.call("Close", {2});
    }
}

// A merged copy of a one-layer document takes what it shows, the layer's stroke and shadow
// included, not the layer's bare pixels.
TEST_F(LayerEffectsDescriptor, AMergedCopyTakesTheEffectsOfALoneLayer)
{
    // The effects are those of the stroke-and-shadow case, so the copy is expected to show the
    // same pixels at (4, 10) and (10, 17).
    Value doc = redSquare();
    play(effects({{"FrFX", stroke()}, {"DrSh", shadow()}}));
    // The whole 20 x 20 canvas, pasted into a blank document of the same size, keeps every pixel
    // at its coordinates.
    const Array whole{Array{0.0, 0.0}, Array{0.0, 20.0}, Array{20.0, 20.0}, Array{20.0, 0.0}};
    doc.get("Selection").call("Select", {whole});
    doc.get("Selection").call("Copy", {True});
    Value copy = app.get("Documents").call("Add", {20, 20});
    copy.get("ArtLayers").call("Add");
    copy.get("ArtLayers").call("Item", {2}).call("Delete");
    copy.get("Selection").call("Select", {whole});
    copy.call("Paste");
    const imaging::Image image = save(copy);
    EXPECT_EQ(at(image, 4, 10), kBlue);
    EXPECT_EQ(at(image, 10, 17), (Pixel{0, 0, 0, 251}));
    copy.call("Close", {2});
    doc.call("Close", {2});
}

TEST_F(LayerEffectsDescriptor, WhatCannotBeDrawnIsRefusedAndChangesNothing)
{
    // Each refusal gives the error number expected and a piece of text its description must
    // contain.
    struct Refused {
        const char* what;
        std::function<Value()> descriptor;
        std::int32_t error;
        const char* says;
    };
    // number and enumerated make edits that put one key, copying their arguments as put does
    // above.
    const auto number = [&](const char* key, const char* unit, double value) {
        return [=, this](Value& d) { d.call("PutUnitDouble", {id(key), id(unit), value}); };
    };
    const auto enumerated = [&](const char* key, const char* type, const char* value) {
        return [=, this](Value& d) { d.call("PutEnumerated", {id(key), id(type), id(value)}); };
    };
    // Each case changes one key of a default that plays, so the refusal comes from that key; the
    // last puts a good stroke with a bad shadow, and the unchanged pixels show the stroke was not
    // drawn either.
    const Refused cases[] = {
        {"no effect at all", [&] { return effects({}); }, InvalidArgument, "没有任何效果"},
        {"a stroke position there is none of", [&] { return effects({{"FrFX", stroke(enumerated("Styl", "FStl", "Abcd"))}}); },
         ActionNotSupported, "Abcd"},
        {"a gradient stroke", [&] { return effects({{"FrFX", stroke(enumerated("PntT", "FrFl", "GrFl"))}}); },
         ActionNotSupported, "非纯色"},
        {"a stroke in Multiply", [&] { return effects({{"FrFX", stroke(enumerated("Md  ", "BlnM", "Mltp"))}}); },
         ActionNotSupported, "Mltp"},
        {"a stroke of no width", [&] { return effects({{"FrFX", stroke(number("Sz  ", "#Pxl", 0.0))}}); }, InvalidArgument,
         "描边大小为 0 像素"},
        {"a stroke more than opaque", [&] { return effects({{"FrFX", stroke(number("Opct", "#Prc", 150.0))}}); },
         InvalidArgument, "描边不透明度为 150%"},
        {"a stroke with a key it does not have",
         [&] { return effects({{"FrFX", stroke([&](Value& d) { d.call("PutBoolean", {id("Xtra"), True}); })}}); },
         ActionNotSupported, "Xtra"},
        {"a shadow in Screen", [&] { return effects({{"DrSh", shadow(enumerated("Md  ", "BlnM", "Scrn"))}}); },
         ActionNotSupported, "Scrn"},
        {"a shadow under the global light",
         [&] { return effects({{"DrSh", shadow([&](Value& d) { d.call("PutBoolean", {id("uglg"), True}); })}}); },
         ActionNotSupported, "全局光"},
        {"a shadow angle beyond a half turn", [&] { return effects({{"DrSh", shadow(number("lagl", "#Ang", 200.0))}}); },
         InvalidArgument, "投影角度为 200°"},
        {"an angle in pixels", [&] { return effects({{"DrSh", shadow(number("lagl", "#Pxl", 90.0))}}); },
         ActionNotSupported, "#Pxl"},
        {"a shadow too far", [&] { return effects({{"DrSh", shadow(number("Dstn", "#Pxl", 30001.0))}}); }, InvalidArgument,
         "投影距离为 30001 像素"},
        {"a shadow too soft", [&] { return effects({{"DrSh", shadow(number("blur", "#Pxl", 251.0))}}); }, InvalidArgument,
         "投影大小为 251 像素"},
        {"a noisy shadow", [&] { return effects({{"DrSh", shadow(number("Nose", "#Prc", 5.0))}}); }, ActionNotSupported,
         "杂色"},
        {"a good stroke beside a bad shadow",
         [&] { return effects({{"FrFX", stroke()}, {"DrSh", shadow(number("Opct", "#Prc", -1.0))}}); }, InvalidArgument,
         "投影不透明度"},
    };
    // One document serves every case; each refusal must leave it as it was, which the comparison
    // after the loop checks.
    Value doc = redSquare();
    const imaging::Image before = save(doc);
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        // Left empty when nothing is thrown, so the find below fails too and the case reports both
        // ways.
        std::string description;
        try {
            // Built and played inside try, so an error raised while building the descriptor is
            // caught as well.
            play(c.descriptor());
            ADD_FAILURE() << "accepted";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number(), c.error);
            description = e.description();
        }
        // Checks only that the text appears somewhere in the description, e.g. the refused code
        // Abcd or the value 150%.
        EXPECT_NE(description.find(c.says), std::string::npos) << description;
    }
    const imaging::Image after = save(doc);
    // All 400 pixels are compared; ASSERT_EQ stops at the first that differs rather than report
    // every one.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(at(after, x, y), at(before, x, y)) << x << ", " << y;
    doc.call("Close", {2});
}

}  // namespace
