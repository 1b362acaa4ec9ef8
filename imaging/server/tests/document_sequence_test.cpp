// The engine driven late-bound, call by call, through the sequence that the Glow effect plays,
// and through the ways such a sequence can go wrong.
#include "engine_fixture.h"

#include "imaging/png.hpp"

#include <cmath>
#include <fstream>
#include <limits>

using namespace automation;

namespace {

// 64 x 32, transparent, with an opaque red 48 x 24 block at (8, 4) that has a 16 x 8 hole.
std::filesystem::path writeSource(const std::filesystem::path& folder)
{
    // Starts fully transparent (alpha 0), so only the block's pixels are visible.
    imaging::Image image(64, 32, {0, 0, 0}, 0);
    for (int y = 4; y < 28; ++y)
        for (int x = 8; x < 56; ++x) {
            // The hole covers x 24..39 and y 12..19, inside the block's x 8..55 and y 4..27.
            const bool hole = x >= 24 && x < 40 && y >= 12 && y < 20;
            // Pixels are four bytes in R, G, B, A order, so pixel x starts at byte 4 * x of its
            // row.
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = hole ? 0 : 255;
        }
    imaging::PngEncoder encoder;
    const auto path = folder / "source.png";
    imaging::save_file_atomically(path, encoder.encode(image));
    return path;
}

// The four corners of the rectangle from (0, 0) to (w, h), in polygon order: down the left edge,
// across the bottom, up the right edge.
Value corners(double w, double h) { return Array{Array{0.0, 0.0}, Array{0.0, h}, Array{w, h}, Array{w, 0.0}}; }

// Each test gets the shared application and a fresh temporary folder for the files it writes.
class GlowSequence : public ::testing::Test {
protected:
    Value app = engineApplication();
    TempFolder folder;
    Value id(const char* code) { return app.call("CharIDToTypeID", {code}); }

    // The seed (x, y) goes in as a point of two pixel-unit coordinates, followed by the tolerance
    // and two booleans. Setting the last boolean to true is refused, as the contiguous case shows.
    Value selectSimilarDescriptor(std::int32_t tolerance, double x = 0.0, double y = 0.0)
    {
        Value ref = create("Photoshop.ActionReference");
        ref.call("PutProperty", {id("Chnl"), id("fsel")});
        Value point = create("Photoshop.ActionDescriptor");
        point.call("PutUnitDouble", {id("Hrzn"), id("#Pxl"), x});
        point.call("PutUnitDouble", {id("Vrtc"), id("#Pxl"), y});
        Value d = create("Photoshop.ActionDescriptor");
        d.call("PutReference", {id("null"), ref});
        d.call("PutObject", {id("T   "), id("Pnt "), point});
        d.call("PutInteger", {id("Tlrn"), tolerance});
        d.call("PutBoolean", {id("AntA"), True});
        d.call("PutBoolean", {id("Cntg"), False});
        return d;
    }
    void selectSimilarAtOrigin(std::int32_t tolerance = 20)
    {
        // Played with dialog mode 3; the main test plays a glow with an empty value instead, so
        // both forms are accepted.
        app.call("ExecuteAction", {id("setd"), selectSimilarDescriptor(tolerance), 3});
    }

    // Builds a reference to the target layer, an effects descriptor with a scale, and inside it
    // the glow with colour, opacity, size and contour. With withColour false the colour object is
    // left out; size and opacity drive the refusal test's range cases.
    Value outerGlowDescriptor(int red, int green, int blue, double size, bool withColour = true, double opacity = 75.0)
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
        // Channels are passed as numbers and checked by the engine against the byte range, so 256
        // is refused.
        colour.call("PutDouble", {id("Rd  "), red});
        colour.call("PutDouble", {id("Grn "), green});
        colour.call("PutDouble", {id("Bl  "), blue});
        if (withColour)
            glow.call("PutObject", {id("Clr "), id("RGBC"), colour});
        glow.call("PutUnitDouble", {id("Opct"), id("#Prc"), opacity});
        glow.call("PutEnumerated", {id("GlwT"), id("BETE"), id("SfBL")});
        glow.call("PutUnitDouble", {id("Ckmt"), id("#Pxl"), 0.0});
        glow.call("PutUnitDouble", {id("blur"), id("#Pxl"), size});
        glow.call("PutUnitDouble", {id("Nose"), id("#Prc"), 0.0});
        glow.call("PutUnitDouble", {id("ShdN"), id("#Prc"), 0.0});
        glow.call("PutBoolean", {id("AntA"), False});
        Value contour = create("Photoshop.ActionDescriptor");
        contour.call("PutString", {id("Nm  "), "默认值"});
        Value curve = create("Photoshop.ActionList");
        // The contour curve has exactly two points, (0, 0) and (255, 255).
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

    // Each save goes to the same file, and the result is decoded back, so tests check the pixels
    // actually written rather than the engine's own state.
    imaging::Image save(const Value& doc)
    {
        Value options = create("Photoshop.PNGSaveOptions");
        options.let("Interlaced", False);
        const auto path = folder.path() / "result.png";
        doc.call("SaveAs", {path.string(), options, True});
        return imaging::read_png_file(path).image;
    }

    Value colour(int red, int green, int blue)
    {
        Value rgb = create("Photoshop.RGBColor");
        rgb.let("Red", red);
        rgb.let("Green", green);
        rgb.let("Blue", blue);
        return rgb;
    }

    // A 20 x 20 document of one transparent layer, red over its top-left 10 x 10 square, which
    // stays selected.
    Value redSquare()
    {
        // A new document starts with a background layer. Layers are numbered from the top, so Item
        // 2 after the Add is that background, and deleting it leaves one ordinary transparent
        // layer.
        Value doc = app.get("Documents").call("Add", {20, 20});
        doc.get("ArtLayers").call("Add");
        doc.get("ArtLayers").call("Item", {2}).call("Delete");
        // This 10 by 10 selection stays active after Fill, which the tests that fill again rely
        // on.
        doc.get("Selection").call("Select", {corners(10, 10)});
        doc.get("Selection").call("Fill", {colour(255, 0, 0)});
        return doc;
    }
};

bool samePixels(const imaging::Image& a, const imaging::Image& b)
{
    // Images of different sizes never match; otherwise the rows are compared over exactly 4 *
    // width bytes each.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.row(y), a.row(y) + 4 * a.width(), b.row(y)))
            return false;
    return true;
}

// The number and description of the error that `f` raises; 0 and nothing when none.
std::pair<std::int32_t, std::string> failureOf(auto&& f)
{
    // Only automation::Error is caught; any other exception escapes and fails the test.
    try {
        f();
    } catch (const automation::Error& e) {
        return {e.number(), e.description()};
    }
    // Finishing normally gives number 0, which matches no expected error, so an accepted call
    // fails the check.
    return {0, {}};
}

}  // namespace

TEST_F(GlowSequence, BuildsTheEnlargedTintedGlowingDocumentStepByStep)
{
    // Set first because the engine accepts sizes and coordinates in pixels only.
    app.get("Preferences").let("RulerUnits", 1);
    Value source = app.call("Open", {writeSource(folder.path()).string()});
    const double w = source.get("Width").toDouble(), h = source.get("Height").toDouble();
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 32);
    EXPECT_EQ(source.get("Layers").get("Count").toInt32(), 1);

    // The whole canvas is selected, so the copy is the full 64 by 32 layer, transparent border
    // included.
    source.get("Selection").call("Select", {corners(w, h)});
    source.get("Selection").call("Copy");

    // Ten pixels larger in each direction: 64 + 10 = 74 wide and 32 + 10 = 42 high.
    Value doc = app.get("Documents").call("Add", {w + 10, h + 10});
    EXPECT_EQ(doc.get("Width").toDouble(), 74);
    EXPECT_EQ(doc.get("Height").toDouble(), 42);
    EXPECT_EQ(doc.get("ArtLayers").get("Count").toInt32(), 1);
    EXPECT_EQ(doc.get("ActiveLayer").get("IsBackgroundLayer"), Value(True));

    doc.get("ArtLayers").call("Add");
    EXPECT_EQ(doc.get("ArtLayers").get("Count").toInt32(), 2);
    // Item 2 is the background, now under the new layer; deleting it leaves only the transparent
    // layer, as the check on Layers(1) confirms.
    doc.get("ArtLayers").call("Item", {2}).call("Delete");
    EXPECT_EQ(doc.get("ArtLayers").get("Count").toInt32(), 1);
    EXPECT_EQ(doc.get("Layers", {1}).get("IsBackgroundLayer"), Value(False));

    doc.get("Selection").call("Select", {corners(w, h)});
    // The paste adds a layer (1 to 2) and lands where the 64 by 32 selection was, at the origin.
    doc.call("Paste");
    EXPECT_EQ(doc.get("Layers").get("Count").toInt32(), 2);
    // The move leaves a 5-pixel margin on every side of the 74 by 42 canvas.
    doc.get("ActiveLayer").call("Translate", {5, 5});

    // The pasted image lands in place, then moves by (5, 5): its block now starts at (13, 9).
    imaging::Image moved = save(doc);
    // The block's corner (8, 4) moved by (5, 5) is (13, 9); (12, 9) lies just left of it, and (29,
    // 17) is the hole's corner (24, 12) moved the same way.
    EXPECT_EQ(at(moved, 13, 9), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(moved, 12, 9).a, 0);
    EXPECT_EQ(at(moved, 29, 17).a, 0);  // the hole

    // Seeded at the transparent corner (0, 0) and not contiguous, the wand takes every transparent
    // pixel, the hole included; inverting it leaves just the opaque red.
    selectSimilarAtOrigin();
    doc.get("Selection").call("Invert");
    // The tint goes on a new third layer so that it can carry its own opacity.
    doc.get("ArtLayers").call("Add");
    EXPECT_EQ(doc.get("Layers").get("Count").toInt32(), 3);
    // The channels are set out of order; only their final values count: (255, 0, 255).
    Value colour = create("Photoshop.RGBColor");
    colour.let("Blue", 255);
    colour.let("Green", 0);
    colour.let("Red", 255);
    doc.get("Selection").call("Fill", {colour});
    doc.get("ActiveLayer").let("Opacity", 50);
    // Layers(2), counted from the top, is the pasted image under the tint; making it active puts
    // the glow on the red block rather than on the tint.
    doc.set("ActiveLayer", doc.get("Layers", {2}));
    app.call("ExecuteAction", {id("setd"), outerGlowDescriptor(255, 0, 255, 6.0), Value()});
    // The source is closed after its copy was pasted, since the clipboard does not depend on the
    // document; afterwards reading any of its members is InvalidArgument.
    source.call("Close", {2});
    EXPECT_EQ(errorOf([&] { source.get("Width"); }), InvalidArgument);

    const imaging::Image result = save(doc);
    ASSERT_EQ(result.width(), 74);
    ASSERT_EQ(result.height(), 42);
    // Tint at 50 % (the byte 128) over the red image.
    EXPECT_EQ(at(result, 20, 12), (Pixel{255, 0, 128, 255}));
    // Magenta glow around the block, as strong as a straight edge gives it, none in the corner.
    EXPECT_EQ(at(result, 12, 21), (Pixel{255, 0, 255, 152}));
    // One pixel further out, at (11, 21), the glow has faded from 152 to 89.
    EXPECT_EQ(at(result, 11, 21).a, 89);
    // The block starts at (13, 9), so the corner is beyond the reach of a 6-pixel glow.
    EXPECT_EQ(at(result, 0, 0).a, 0);
    // The hole is neither tinted nor opaque; the glow shines into it.
    const Pixel hole = at(result, 36, 17);
    // The hole was outside the inverted wand selection, so it gets no tint; only the glow reaches
    // it, leaving it partly transparent.
    EXPECT_LT(hole.a, 255);
    EXPECT_EQ(hole.r, 255);
    EXPECT_EQ(hole.b, 255);
    doc.call("Close", {2});
}

TEST_F(GlowSequence, RefusedActionsChangeNothingAndSayWhy)
{
    Value doc = redSquare();
    const imaging::Image before = save(doc);

    // Each case gives its name, the event and descriptor to play, the expected error number and a
    // fragment the description must contain.
    struct Refused {
        const char* what;
        Value event, descriptor;
        std::int32_t error;
        const char* says;  // part of the description
    };
    const Refused cases[] = {
        {"another event", id("Mk  "), create("Photoshop.ActionDescriptor"), ActionNotSupported, "Mk  "},
        {"a glow without its colour", id("setd"), outerGlowDescriptor(1, 2, 3, 6.0, false), InvalidArgument, "Clr "},
        {"a glow too large", id("setd"), outerGlowDescriptor(1, 2, 3, 900.0), InvalidArgument, "外发光大小为 900 像素"},
        {"a glow more than opaque", id("setd"), outerGlowDescriptor(1, 2, 3, 6.0, true, 150.0), InvalidArgument,
         "外发光不透明度为 150%"},
        {"a colour beyond a byte", id("setd"), outerGlowDescriptor(1, 256, 3, 6.0), InvalidArgument, "256"},
        {"a tolerance too large", id("setd"), selectSimilarDescriptor(300), InvalidArgument, "255"},
        {"a contiguous wand", id("setd"),
         [&] {
             // Differs from an accepted tolerance-20 wand only in the contiguity flag, so that
             // flag alone causes the refusal.
             Value d = selectSimilarDescriptor(20);
             d.call("PutBoolean", {id("Cntg"), True});
             return d;
         }(),
         ActionNotSupported, "连续"},
    };
    // Read once before the loop; its Count and Item still reflect each later play.
    Value played = app.get("PlayedActions");
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [error, description] = failureOf([&] { app.call("ExecuteAction", {c.event, c.descriptor, 3}); });
        EXPECT_EQ(error, c.error);
        EXPECT_NE(description.find(c.says), std::string::npos) << description;
        // Every play is recorded, the refused ones included: this one is the newest.
        const Array newest = played.call("Item", {played.get("Count")}).toArray();
        EXPECT_EQ(newest[0], c.event);
        EXPECT_EQ(newest[1], c.descriptor);
    }

    // The pixels are as they were, and so is the selection: a fill lands on the square alone.
    EXPECT_TRUE(samePixels(save(doc), before));
    doc.get("Selection").call("Fill", {colour(0, 0, 255)});
    const imaging::Image filled = save(doc);
    // (9, 9) is the square's last pixel and (10, 10) the first outside it, so the selection is
    // still exactly the square.
    EXPECT_EQ(at(filled, 9, 9), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(filled, 10, 10).a, 0);
    doc.call("Close", {2});
}

TEST_F(GlowSequence, AWandSeedThatIsNoPixelPositionIsRefused)
{
    Value doc = redSquare();
    // The seeds cover NaN, both infinities, values beyond the 32-bit range and finite points just
    // off the 20 by 20 canvas.
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        const char* named;  // how the description names the bad value
    } seeds[] = {
        {std::nan(""), 0, "nan"}, {0, std::nan(""), "nan"},     {infinity, 0, "inf"},
        {0, -infinity, "-inf"},   {1e300, 0, "1e+300"},         {0, -3e9, "-3000000000"},
        {3e9, 3e9, "3000000000"}, {-0.5, 3, "取样点"}, {3, 20, "取样点"},  // the last two: off the canvas
    };
    // Tolerance 255 would select the whole layer, so any wrongly accepted seed would show in the
    // fill after the loop.
    for (const auto& seed : seeds) {
        SCOPED_TRACE(std::to_string(seed.x) + ", " + std::to_string(seed.y));
        const Value wand = selectSimilarDescriptor(255, seed.x, seed.y);
        const auto [error, description] = failureOf([&] { app.call("ExecuteAction", {id("setd"), wand, 3}); });
        EXPECT_EQ(error, InvalidArgument);
        EXPECT_NE(description.find(seed.named), std::string::npos) << description;
    }
    // The square is still the selection (a wand of tolerance 255 would have taken everything),
    // and a fractional seed counts as the pixel it falls in.
    doc.get("Selection").call("Fill", {colour(0, 0, 255)});
    // (10, 10) is still transparent, so no refused seed widened the selection.
    EXPECT_EQ(at(save(doc), 10, 10).a, 0);
    // 19.9 falls in pixel 19, which is on the canvas; rounding it to 20 would put it off the
    // canvas, where 20 was refused above. Pixel (19, 10) is transparent, so tolerance 0 selects
    // every transparent pixel but not the blue square.
    app.call("ExecuteAction", {id("setd"), selectSimilarDescriptor(0, 19.9, 10.2), 3});
    doc.get("Selection").call("Fill", {colour(0, 255, 0)});
    const imaging::Image result = save(doc);
    EXPECT_EQ(at(result, 15, 15), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(result, 5, 5), (Pixel{0, 0, 255, 255}));
    doc.call("Close", {2});
}

TEST_F(GlowSequence, AMergedCopyTakesWhatTheDocumentShowsInsideTheSelection)
{
    // The red square under a layer of blue at half opacity over its right half.
    Value doc = redSquare();
    // The new layer goes on top and becomes active, so the blue fill and the opacity below apply
    // to it.
    doc.get("ArtLayers").call("Add");
    // x 5..10 is the right half of the 10-pixel square.
    doc.get("Selection").call("Select", {Array{Array{5.0, 0.0}, Array{5.0, 10.0}, Array{10.0, 10.0}, Array{10.0, 0.0}}});
    doc.get("Selection").call("Fill", {colour(0, 0, 255)});
    doc.get("ActiveLayer").let("Opacity", 50);
    const imaging::Image shown = save(doc);

    doc.get("Selection").call("Select", {Array{Array{2.0, 2.0}, Array{2.0, 8.0}, Array{8.0, 8.0}, Array{8.0, 2.0}}});
    // Copy with True takes the blended image of all visible layers rather than the active layer
    // alone.
    doc.get("Selection").call("Copy", {True});
    // 6 by 6 matches the selection from (2, 2) to (8, 8), so the pasted copy fills the new canvas
    // exactly.
    Value pasted = app.get("Documents").call("Add", {6, 6});
    pasted.call("Paste");
    pasted.get("Layers", {2}).call("Delete");  // the white background
    const imaging::Image copy = save(pasted);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(at(copy, x, y), at(shown, x + 2, y + 2)) << x << ',' << y;
    // Copy x 0 comes from source x 2, red alone; copy x 5 from source x 7, under the half-opaque
    // blue.
    EXPECT_NE(at(copy, 0, 0), at(copy, 5, 0));  // red on the left, blended on the right

    // A plain copy takes the active layer only: the blue, and nothing of the square.
    doc.get("Selection").call("Select", {Array{Array{2.0, 2.0}, Array{2.0, 8.0}, Array{8.0, 8.0}, Array{8.0, 2.0}}});
    doc.get("Selection").call("Copy");
    // The second paste lands on top, so Layers(2) is now the first paste, and deleting it leaves
    // only the plain copy.
    pasted.call("Paste");
    pasted.get("Layers", {2}).call("Delete");
    const imaging::Image plain = save(pasted);
    EXPECT_EQ(at(plain, 0, 0).a, 0);
    // The blue comes out fully opaque: the layer's 50 % opacity is not applied to a plain copy of
    // its pixels.
    EXPECT_EQ(at(plain, 5, 0), (Pixel{0, 0, 255, 255}));
    pasted.call("Close", {2});
    doc.call("Close", {2});
}

TEST_F(GlowSequence, PurgingTheClipboardLetsGoOfWhatWasCopied)
{
    Value doc = redSquare();
    doc.get("Selection").call("Select", {Array{Array{2.0, 2.0}, Array{2.0, 8.0}, Array{8.0, 8.0}, Array{8.0, 2.0}}});
    // The document is closed after Copy, so the paste below shows the clipboard outlives its
    // source.
    doc.get("Selection").call("Copy");
    doc.call("Close", {2});
    // Undo and history hold nothing here; the clipboard survives them, and goes with 3 or 4.
    for (const std::int32_t target : {1, 2})
        app.call("Purge", {target});
    Value pasted = app.get("Documents").call("Add", {6, 6});
    pasted.call("Paste");
    // Each of targets 3 and 4 must leave Paste failing with InvalidArgument and exactly this
    // description.
    for (const std::int32_t target : {3, 4}) {
        SCOPED_TRACE(target);
        app.call("Purge", {target});
        const auto [error, description] = failureOf([&] { pasted.call("Paste"); });
        EXPECT_EQ(error, InvalidArgument);
        EXPECT_EQ(description, "剪贴板是空的");
    }
    // Targets outside 1 to 4 are refused.
    for (const std::int32_t target : {0, 5})
        EXPECT_EQ(errorOf([&] { app.call("Purge", {target}); }), InvalidArgument) << target;
    pasted.call("Close", {2});
}

TEST_F(GlowSequence, BadFilesAndTargetsFailWithNumbersThatSayWhat)
{
    // One file is text named as a PNG; below, a real PNG is cut to half its bytes, so both wrong
    // content and truncation are checked, not just the extension.
    std::ofstream(folder.path() / "text.png") << "not a picture";
    const auto good = writeSource(folder.path());
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(folder.path() / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // Each kind of failure has its own number: a missing file, unreadable content, truncated
    // content.
    EXPECT_EQ(errorOf([&] { app.call("Open", {(folder.path() / "missing.png").string()}); }), FileNotFound);
    EXPECT_EQ(errorOf([&] { app.call("Open", {(folder.path() / "text.png").string()}); }), InvalidFileFormat);
    EXPECT_EQ(errorOf([&] { app.call("Open", {(folder.path() / "cut.png").string()}); }), InvalidFileFormat);

    Value doc = app.call("Open", {good.string()});
    Value options = create("Photoshop.PNGSaveOptions");
    // Saving into a folder that does not exist is PathNotFound, which is distinct from
    // FileNotFound on Open.
    EXPECT_EQ(errorOf([&] { doc.call("SaveAs", {(folder.path() / "no" / "x.png").string(), options, True}); }),
              PathNotFound);
    // Close with 1 is refused as unsupported, while 2 closes the document.
    EXPECT_EQ(errorOf([&] { doc.call("Close", {1}); }), ActionNotSupported);
    doc.call("Close", {2});
    // Once the document is closed, a second Close and any member read are InvalidArgument.
    EXPECT_EQ(errorOf([&] { doc.call("Close", {2}); }), InvalidArgument);
    EXPECT_EQ(errorOf([&] { doc.get("Layers", {1}); }), InvalidArgument);

    // A NaN size cannot become a pixel count, so it is an Overflow whose description names the
    // value as "nan".
    const auto [error, description] = failureOf([&] { app.get("Documents").call("Add", {std::nan(""), 10}); });
    EXPECT_EQ(error, Overflow);
    EXPECT_NE(description.find("nan"), std::string::npos) << description;
}

TEST_F(GlowSequence, EdgePaddingGivesTransparentPixelsTheNearestColourInsteadOfWhite)
{
    Value doc = redSquare();
    Value options = create("Photoshop.PNGSaveOptions");
    // Edge padding is off by default.
    EXPECT_FALSE(options.get("EdgePadding").toBool());
    const auto path = folder.path() / "padded.png";
    // Both passes reuse the same options object and file, changing only EdgePadding.
    for (const bool padding : {false, true}) {
        SCOPED_TRACE(padding);
        options.let("EdgePadding", padding);
        doc.call("SaveAs", {path.string(), options, True});
        const imaging::Image saved = imaging::read_png_file(path).image;
        // (3, 3) is inside the red square, and (15, 15) is in the transparent area outside it.
        const std::uint8_t* inside = saved.row(3) + 4 * 3;
        const std::uint8_t* outside = saved.row(15) + 4 * 15;
        EXPECT_EQ(inside[0], 255);
        EXPECT_EQ(inside[3], 255);
        EXPECT_EQ(outside[3], 0);
        // Without padding a transparent pixel is white, as the outside editor saves it.
        EXPECT_EQ(outside[1], padding ? 0 : 255);
        EXPECT_EQ(outside[0], 255);
    }
}
