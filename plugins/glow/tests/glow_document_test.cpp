// Execute and ExecuteByPointer on real documents of the imaging engine: sizes, layers, pixels,
// what becomes of the source, the trace file, links in a chain, and failures that must leave
// nothing behind in the engine.
#include "glow_fixture.h"

#include "automation/handles.h"

#include "base/state_folder.h"
#include "base/system_error_text.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace automation;
using namespace glow_test;

namespace {

// Read as 0x00BBGGRR, the order ApplyOuterGlow takes, so the low byte is red.
constexpr std::int32_t kOrange = 16744512;  // red 64, green 128, blue 255

// Half-open bounds: columns 24 to 39 and rows 12 to 19, so in the result the hole spans (29, 17)
// to (44, 24).
bool inHole(int x, int y) { return x >= 24 && x < 40 && y >= 12 && y < 20; }

// 64 x 32, opaque, a different colour at every pixel, with a transparent 16 x 8 hole at (24, 12):
// a misplaced copy shows, and the hole is not connected to the transparent margin.
imaging::Image holedGradient()
{
    imaging::Image image(64, 32, {0, 0, 0}, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // The first channel comes from x and the second from y; since 63 * 4 = 252 and 31 * 8
            // = 248 neither wraps, so no two pixels share a colour.
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x * 4), p[1] = static_cast<std::uint8_t>(y * 8), p[2] = 77;
            // Only the hole is transparent, and its opaque border keeps it apart from the
            // transparent margin the result adds.
            p[3] = inHole(x, y) ? 0 : 255;
        }
    return image;
}

// Each test gets the engine's application, a new plug-in object and a temporary folder for every
// PNG it writes.
class GlowExecute : public ::testing::Test {
protected:
    Value app = engineApplication();
    Value glow = newGlow();
    TempFolder folder;

    // A fresh numbered name each time, so no file behind a still-open document is overwritten.
    Value open(const imaging::Image& image)
    {
        const auto path = folder.path() / ("source" + std::to_string(files_++) + ".png");
        return app.call("Open", {savePng(image, path).string()});
    }
    Value openOpaque(int width, int height) { return open(imaging::Image(width, height, {200, 10, 10}, 255)); }

    // Saves a copy and reads its pixels back; tests hide layers first so that one layer can be
    // inspected alone.
    imaging::Image render(const Value& document)
    {
        const auto path = saveCopy(document, folder.path() / ("render" + std::to_string(files_++) + ".png"));
        return imaging::read_png_file(path).image;
    }
    std::string pngBytes(const Value& document)
    {
        return fileBytes(saveCopy(document, folder.path() / ("bytes" + std::to_string(files_++) + ".png")));
    }

    std::int32_t documentCount() { return app.get("Documents").get("Count").toInt32(); }
    std::int32_t playedCount() { return app.get("PlayedActions").get("Count").toInt32(); }
    // Reading a closed document's width raises an error, so error number 0 means it is still open.
    bool isOpen(const Value& document) { return errorOf([&] { document.get("Width"); }) == 0; }

private:
    // Shared by open, render and pngBytes, so all their files get distinct names.
    int files_ = 0;
};

}  // namespace

TEST_F(GlowExecute, AOnePixelDocumentComesBackItselfUntouched)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    Value source = openOpaque(1, 1);
    // Set to 2 so the check after Execute proves the call leaves the units at 1 even when it
    // returns the source unchanged.
    app.get("Preferences").let("RulerUnits", 2);
    // These counts show a 1 x 1 source opens no document and plays no action, yet still adds one
    // trace line.
    const auto documents = documentCount();
    const auto played = playedCount();
    const auto traced = traceLines().size();

    Value result = glow.call("Execute", {source});

    EXPECT_EQ(result, source);
    EXPECT_EQ(app.get("Preferences").get("RulerUnits"), Value(1));
    ASSERT_TRUE(isOpen(source));
    EXPECT_EQ(source.get("Layers").get("Count"), Value(1));
    EXPECT_EQ(documentCount(), documents);
    EXPECT_EQ(playedCount(), played);
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), traced + 1);
    // The trace line is the returned document's width: 1 here, 11, 74 and 16 below.
    EXPECT_EQ(lines.back(), "1");
    source.call("Close", {2});
}

TEST_F(GlowExecute, ANarrowDocumentIsNotTakenForOnePixel)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    Value source = openOpaque(1, 2);
    const auto documents = documentCount();

    Value result = glow.call("Execute", {source});

    // A source 1 wide but 2 high is not kept as it is; it becomes 1 + 10 by 2 + 10.
    EXPECT_NE(result, source);
    EXPECT_EQ(result.get("Width"), Value(11.0));
    EXPECT_EQ(result.get("Height"), Value(12.0));
    EXPECT_FALSE(isOpen(source));
    // The source closed and the result opened, so the count nets to zero.
    EXPECT_EQ(documentCount(), documents);
    EXPECT_EQ(traceLines().back(), "11");
    result.call("Close", {2});
}

TEST_F(GlowExecute, BuildsTheEnlargedTintedGlowingCopyAndClosesTheSource)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    const imaging::Image picture = holedGradient();
    Value source = open(picture);
    const auto documents = documentCount();
    const auto traced = traceLines().size();

    Value result = glow.call("Execute", {source});

    // 64 x 32 plus 10 in each direction.
    ASSERT_EQ(result.get("Width"), Value(74.0));
    ASSERT_EQ(result.get("Height"), Value(42.0));
    EXPECT_EQ(result.get("Layers").get("Count"), Value(3));
    EXPECT_FALSE(isOpen(source));
    EXPECT_EQ(documentCount(), documents);
    const auto lines = traceLines();
    ASSERT_EQ(lines.size(), traced + 1);
    EXPECT_EQ(lines.back(), "74");

    // The tint layer alone: the glow colour at half opacity over the image's opaque pixels
    // only, neither in the margin nor in the hole.
    result.get("Layers", {2}).let("Visible", False);
    // With layers 2 and 3 hidden, only layer 1, the tint, renders; layers are numbered from 1.
    result.get("Layers", {3}).let("Visible", False);
    const imaging::Image tint = render(result);
    // Opacity 50 gives alpha 128, half of 255 rounded up.
    const Pixel tinted{64, 128, 255, 128};
    // The copy's four corners and the pixels just left and right of the hole, picture columns 23
    // and 40.
    for (auto [x, y] : {std::pair{5, 5}, {68, 5}, {5, 36}, {68, 36}, {5 + 23, 5 + 12}, {5 + 40, 5 + 19}})
        EXPECT_EQ(at(tint, x, y), tinted) << x << ',' << y;
    // One step outside the copy, the canvas corner, and the hole's first and last pixels, (24, 12)
    // and (39, 19) in picture coordinates.
    for (auto [x, y] : {std::pair{4, 5}, {5, 4}, {69, 36}, {68, 37}, {0, 0}, {5 + 24, 5 + 12}, {5 + 39, 5 + 19}})
        EXPECT_EQ(at(tint, x, y).a, 0) << x << ',' << y;

    // The image layer alone: the picture unchanged at (5, 5) to (69, 37), the glow around it.
    result.get("Layers", {1}).let("Visible", False);
    // Layer 3 is still hidden, so layer 2 renders alone.
    result.get("Layers", {2}).let("Visible", True);
    const imaging::Image image = render(result);
    int mismatches = 0;
    // Each opaque source pixel must reappear unchanged 5 pixels right and down; the hole is
    // skipped.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            if (!inHole(x, y) && !(at(image, x + 5, y + 5) == at(picture, x, y)))
                ++mismatches;
    EXPECT_EQ(mismatches, 0);
    // One pixel outside the copy at the middle of its left, right, top and bottom edges.
    for (auto [x, y] : {std::pair{4, 20}, {69, 20}, {37, 4}, {37, 37}}) {
        const Pixel glowing = at(image, x, y);
        // Alpha is zeroed on both sides to compare the colour alone; the two checks after it keep
        // alpha strictly partial.
        EXPECT_EQ((Pixel{glowing.r, glowing.g, glowing.b, 0}), (Pixel{64, 128, 255, 0})) << x << ',' << y;
        EXPECT_GT(glowing.a, 0) << x << ',' << y;
        EXPECT_LT(glowing.a, 255) << x << ',' << y;
    }
    result.call("Close", {2});
}

TEST_F(GlowExecute, FlashGivesTheSameDocumentAsNoFlash)
{
    const imaging::Image picture = holedGradient();
    // Indexed by the flag: bytes[0] without flash, bytes[1] with it.
    std::string bytes[2];
    // No Phase is given, and the flashing glow then renders to the same bytes as the steady one.
    for (const bool flash : {false, true}) {
        glow.set("Parameters", Value(glowParameters(flash, 16711935, 50, 6)));
        Value result = glow.call("Execute", {open(picture)});
        bytes[flash] = pngBytes(result);
        result.call("Close", {2});
    }
    // Stops two empty results from passing as equal.
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

// The batch asks for a flashing glow's other phases; their strength stops at the ends of the
// ranges, so a glow set near full opacity still flashes.
TEST_F(GlowExecute, APhaseAskedForFlashesWithinTheRanges)
{
    const imaging::Image picture = holedGradient();
    // Shadows the fixture's render: runs a glow with the given Phase on a new copy of the picture
    // and returns the result's PNG bytes.
    const auto render = [&](std::int32_t opacity, std::int32_t phase, bool flash = true, std::int32_t length = 6) {
        auto parameters = glowParameters(flash, 16711935, opacity, length);
        parameters->add(phase, "Phase");
        glow.set("Parameters", Value(parameters));
        Value result = glow.call("Execute", {open(picture)});
        std::string bytes = pngBytes(result);
        result.call("Close", {2});
        return bytes;
    };
    EXPECT_NE(render(50, 1), render(50, 0));
    // Phase 2 adds nothing, like phase 0.
    EXPECT_EQ(render(50, 2), render(50, 0));
    // Phase 1 is 10 points and 1 pixel more: 95 % flashes up to 100 %, not beyond.
    EXPECT_EQ(render(95, 1), render(100, 0, false, 7));
}

TEST_F(GlowExecute, ByPointerGivesTheSameDocumentAndWritesNoTrace)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 40, 5)));
    const imaging::Image picture = holedGradient();
    Value byReference = glow.call("Execute", {open(picture)});
    const std::string expected = pngBytes(byReference);
    byReference.call("Close", {2});

    Value source = open(picture);
    // The source goes in as a handle number, the uint32 cast to int32 for the call.
    const std::uint32_t handle = handles::acquire(source.toObject());
    const auto traced = traceLines().size();
    Value byPointer = glow.call("ExecuteByPointer", {static_cast<std::int32_t>(handle)});
    // Released once the call returns; the result is a separate document.
    handles::release(handle);

    EXPECT_EQ(byPointer.get("Width"), Value(74.0));
    // Same picture and parameters, so the bytes must equal the Execute result's.
    EXPECT_TRUE(pngBytes(byPointer) == expected);
    EXPECT_FALSE(isOpen(source));
    // Unlike Execute, no trace line is added.
    EXPECT_EQ(traceLines().size(), traced);
    byPointer.call("Close", {2});
}

namespace {

// One failing setup: its label, a parameter factory and the expected automation error.
struct BadParameters {
    const char* what;
    std::function<Ref<Collection>()> make;  // none: the plug-in was never given parameters
    std::int32_t error;
};

Ref<Collection> without(const char* key)
{
    auto parameters = glowParameters(false, kOrange, 50, 6);
    parameters->remove(Value(key));
    return parameters;
}

// Built on without, so after the add the key holds only the new value.
Ref<Collection> replacing(const char* key, Value value)
{
    auto parameters = without(key);
    parameters->add(std::move(value), key);
    return parameters;
}

}  // namespace

TEST_F(GlowExecute, BadParametersFailBeforeTheEngineIsTouched)
{
    // Opacity's range is 0 to 100 and Length's 0 to 250; text gives TypeMismatch, 1e10 overflows
    // 32 bits, and missing or out-of-range values give InvalidArgument.
    const BadParameters cases[] = {
        {"never given", nullptr, InvalidArgument},
        {"no Color", [] { return without("Color"); }, InvalidArgument},
        {"no Flash", [] { return without("Flash"); }, InvalidArgument},
        {"no Length", [] { return without("Length"); }, InvalidArgument},
        {"Opacity as text", [] { return replacing("Opacity", "half"); }, TypeMismatch},
        {"Length beyond 32 bits", [] { return replacing("Length", 1e10); }, Overflow},
        {"Opacity above 100", [] { return replacing("Opacity", 101); }, InvalidArgument},
        {"Opacity below 0", [] { return replacing("Opacity", -1); }, InvalidArgument},
        {"Length above the largest glow", [] { return replacing("Length", 251); }, InvalidArgument},
        {"Length below 0", [] { return replacing("Length", -1); }, InvalidArgument},
    };
    for (const BadParameters& c : cases) {
        SCOPED_TRACE(c.what);
        // A new plug-in each case, so the never-given case carries no Parameters from an earlier
        // one.
        Value plugin = newGlow();
        if (c.make)
            plugin.set("Parameters", Value(c.make()));
        Value source = openOpaque(8, 4);
        app.get("Preferences").let("RulerUnits", 2);  // a change the procedure would make first
        const auto documents = documentCount();
        const auto played = playedCount();
        const auto traced = traceLines().size();

        EXPECT_EQ(errorOf([&] { plugin.call("Execute", {source}); }), c.error);

        // Still 2: the failure came before the procedure's first change to the engine.
        EXPECT_EQ(app.get("Preferences").get("RulerUnits"), Value(2));
        EXPECT_EQ(documentCount(), documents);
        EXPECT_EQ(playedCount(), played);
        EXPECT_EQ(traceLines().size(), traced);
        app.get("Preferences").let("RulerUnits", 1);
        ASSERT_TRUE(isOpen(source));
        // Width 8 and one layer: the source was neither enlarged nor given new layers.
        EXPECT_EQ(source.get("Width"), Value(8.0));
        EXPECT_EQ(source.get("Layers").get("Count"), Value(1));
        source.call("Close", {2});
    }
}

TEST_F(GlowExecute, AnOutOfRangeParameterIsNamedWithItsValueAndRange)
{
    const struct {
        const char* key;
        std::int32_t value;
        const char* range;
    } cases[] = {{"Opacity", 150, "0 到 100"}, {"Length", 300, "0 到 250"}, {"Length", -2, "0 到 250"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Value plugin = newGlow();
        plugin.set("Parameters", Value(replacing(c.key, c.value)));
        Value source = openOpaque(8, 4);
        const auto [error, description] = failureOf([&] { plugin.call("Execute", {source}); });
        EXPECT_EQ(error, InvalidArgument);
        EXPECT_NE(description.find(c.key), std::string::npos) << description;
        EXPECT_NE(description.find(std::to_string(c.value)), std::string::npos) << description;
        EXPECT_NE(description.find(c.range), std::string::npos) << description;
        source.call("Close", {2});
    }
}

// The colour is left out: any whole number has always been taken as one (its low bytes).
TEST_F(GlowExecute, EveryRangeOfTheTableIsEnforcedAndNamed)
{
    // Each numeric entry of glow::kParameters is tried one below its low end and one above its
    // high end.
    for (const effect_kit::ParameterDeclaration& declared : glow::kParameters) {
        if (declared.kind == effect_kit::ParameterKind::Switch || declared.kind == effect_kit::ParameterKind::Colour)
            continue;
        for (const std::int32_t outside : {declared.low - 1, declared.high + 1}) {
            SCOPED_TRACE(std::string(declared.key) + " " + std::to_string(outside));
            glow.set("Parameters", Value(replacing(declared.key, outside)));
            Value source = openOpaque(8, 4);
            const auto documents = documentCount();
            const auto [error, description] = failureOf([&] { glow.call("Execute", {source}); });
            EXPECT_EQ(error, InvalidArgument);
            const std::string range = std::to_string(declared.low) + " 到 " + std::to_string(declared.high);
            // The message names the key in the plug-in's wording, followed by the rejected value.
            EXPECT_NE(description.find(std::string("Glow 参数“") + declared.key + "”为 " + std::to_string(outside)),
                      std::string::npos)
                << description;
            EXPECT_NE(description.find(range), std::string::npos) << description;
            EXPECT_EQ(documentCount(), documents);
            source.call("Close", {2});
        }
    }
}

// A missing key and values unreadable as a 32-bit whole number each name the key.
TEST_F(GlowExecute, AMissingOrUnreadableParameterIsNamed)
{
    const struct {
        Ref<Collection> parameters;
        std::int32_t error;
        const char* says;
    } cases[] = {
        {without("Color"), InvalidArgument, "缺少 Glow 参数“Color”"},
        {replacing("Opacity", "half"), TypeMismatch, "Glow 参数“Opacity”"},
        {replacing("Length", 1e10), Overflow, "Glow 参数“Length”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        glow.set("Parameters", Value(c.parameters));
        Value source = openOpaque(8, 4);
        const auto [error, description] = failureOf([&] { glow.call("Execute", {source}); });
        EXPECT_EQ(error, c.error);
        EXPECT_NE(description.find(c.says), std::string::npos) << description;
        source.call("Close", {2});
    }
}

namespace {

// A document that does all a real one does until it is asked to close: a failure at the very
// end of the procedure, after its new document is complete.
class DocumentThatWillNotClose final : public Object {
public:
    // The four properties below read the real document; Close always raises DeviceIoError.
    explicit DocumentThatWillNotClose(Value real) : real_(std::move(real)) {}

    const TypeInfo& typeInfo() const override
    {
        using D = DocumentThatWillNotClose;
        // Built once and shared by all instances of the wrapper.
        static const TypeInfo info =
            MemberTable<D>()
                .get("Application", AutoId, [](D& d, Args) { return d.real_.get("Application"); })
                .get("Width", AutoId, [](D& d, Args) { return d.real_.get("Width"); })
                .get("Height", AutoId, [](D& d, Args) { return d.real_.get("Height"); })
                .get("Selection", AutoId, [](D& d, Args) { return d.real_.get("Selection"); })
                .method("Close", AutoId, {{"Saving", false, true}},
                        [](D&, Args) -> Value { raise(DeviceIoError, "test", "无法关闭"); })
                .build("Document", "test");
        return info;
    }

private:
    Value real_;
};

}  // namespace

TEST_F(GlowExecute, ALinkThatFailsAfterMakingItsDocumentClosesIt)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    Value real = open(holedGradient());
    const auto documents = documentCount();

    // Close fails last, and its DeviceIoError is what Execute reports.
    EXPECT_EQ(errorOf([&] { glow.call("Execute", {Value(make<DocumentThatWillNotClose>(real))}); }), DeviceIoError);

    // Unchanged: the new document was closed despite the failure.
    EXPECT_EQ(documentCount(), documents);
    ASSERT_TRUE(isOpen(real));  // the source stays with its owner
    real.call("Close", {2});
}

TEST_F(GlowExecute, TheTraceGoesBesideTheLoadedLibraryAndAFailureToWriteItSaysWhy)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    const auto traced = traceLines().size();
    Value result = glow.call("Execute", {openOpaque(6, 3)});
    result.call("Close", {2});
    ASSERT_EQ(traceLines().size(), traced + 1);
    EXPECT_EQ(traceLines().back(), "16");

    // A folder where the trace file must be: the open fails, for the superuser too.
    const auto kept = tracePath().string() + ".kept";
    // The trace is moved aside and a folder made in its place; opening a folder as a file fails
    // with EISDIR whatever the permissions.
    std::filesystem::rename(tracePath(), kept);
    std::filesystem::create_directory(tracePath());
    const auto documents = documentCount();
    const auto [error, description] = failureOf([&] { glow.call("Execute", {openOpaque(6, 3)}); });
    // Restored before any check, so a failed expectation cannot leave the folder for later tests.
    std::filesystem::remove(tracePath());
    std::filesystem::rename(kept, tracePath());

    EXPECT_EQ(error, PathFileAccessError);
    EXPECT_NE(description.find(tracePath().string()), std::string::npos) << description;
    // The message carries the system's own text for EISDIR.
    EXPECT_NE(description.find(base::systemErrorText(EISDIR)), std::string::npos) << description;
    EXPECT_EQ(documentCount(), documents);  // neither the source nor the new document is left open
}

std::string fileText(const std::filesystem::path& path)
{
    // Binary, so the \r\n line ends compare as written.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Truncates first, so the file holds exactly the given text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(GlowExecute, TheTraceStartsAnewOnceItPassesOneMebibyteKeepingOneOlderFile)
{
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    const auto older = std::filesystem::path(tracePath().string() + ".1");
    std::string full;
    // Four-byte lines until 1 MiB: 262144 lines, exactly 1048576 bytes, which already triggers
    // rotation.
    while (full.size() < 1024 * 1024)
        full += "12\r\n";
    writeFile(tracePath(), full);
    // The rotation replaces this, leaving only one older file.
    writeFile(older, "the oldest\r\n");

    glow.call("Execute", {openOpaque(6, 3)}).call("Close", {2});
    EXPECT_TRUE(fileText(older) == full) << "the full trace did not become the older one";
    // The new trace holds just this run's line.
    EXPECT_EQ(fileText(tracePath()), "16\r\n");

    glow.call("Execute", {openOpaque(6, 3)}).call("Close", {2});  // under the limit: appended
    EXPECT_EQ(fileText(tracePath()), "16\r\n16\r\n");
    EXPECT_TRUE(fileText(older) == full);

    // A rotation that cannot happen says why instead of letting the trace grow.
    writeFile(tracePath(), full);
    // The .1 path becomes a non-empty folder, so the full trace cannot be moved onto it.
    std::filesystem::remove(older);
    std::filesystem::create_directories(older / "in-the-way");
    const auto documents = documentCount();
    const auto [error, description] = failureOf([&] { glow.call("Execute", {openOpaque(6, 3)}); });
    // Cleaned up before the checks so later tests find neither the folder nor the full trace.
    std::filesystem::remove_all(older);
    std::filesystem::remove(tracePath());

    EXPECT_EQ(error, PathFileAccessError);
    // The message names the path that blocked the rotation.
    EXPECT_NE(description.find(older.string()), std::string::npos) << description;
    EXPECT_EQ(documentCount(), documents);
}

TEST_F(GlowExecute, AnInstalledOrUnwritableLibraryFolderSendsTheTraceToTheUsersStateFolder)
{
    const auto stateTrace = base::userStateFolder() / "plug-ins" / "Glow" / "text1.txt";
    // Three levels above the library file, where the installed-tree marker is made.
    const auto partsFolder = glowLibrary().parent_path().parent_path().parent_path();
    const struct {
        const char* what;
        std::filesystem::path marker;  // made as a folder for the one Execute
    } cases[] = {
        // What the plug-in's probe meets in a folder it may not write to, also as root.
        {"unwritable", glowLibrary().parent_path() / ".texmill-writable"},
        // The worker without the program beside it: an installed tree, written to by nobody.
        {"installed", partsFolder / "texmill-worker"},
    };
    for (const auto& c : cases) {
        // Removed so the check below sees only this case's line.
        std::filesystem::remove(stateTrace);
        // Kept to show the trace beside the library gains nothing.
        const auto besideLibrary = fileText(tracePath());
        std::filesystem::create_directory(c.marker);
        // A link settles where its trace goes at its first Execute: a new one for each case.
        Value link = newGlow();
        link.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
        link.call("Execute", {openOpaque(6, 3)}).call("Close", {2});
        // Removed after the run so the next case finds the folder as before.
        std::filesystem::remove(c.marker);

        EXPECT_EQ(fileText(stateTrace), "16\r\n") << c.what;
        EXPECT_EQ(fileText(tracePath()), besideLibrary) << c.what;
    }
}

TEST_F(GlowExecute, TheSecondLinkOfAChainStartsFromEverythingTheFirstOneShows)
{
    const imaging::Image picture = holedGradient();
    glow.set("Parameters", Value(glowParameters(false, kOrange, 50, 6)));
    Value first = glow.call("Execute", {open(picture)});
    const imaging::Image shown = render(first);  // the image, its tint and its glow

    Value second = newGlow();
    second.set("Parameters", Value(glowParameters(false, 0x00FF0000, 30, 4)));
    Value result = second.call("Execute", {first});
    // The first result is 74 wide, so 74 + 10.
    ASSERT_EQ(result.get("Width"), Value(84.0));
    EXPECT_FALSE(isOpen(first));

    // The second link's image layer alone: the first link's picture, tint and glow included,
    // 5 pixels further in; its own glow lies only under what is not opaque.
    result.get("Layers", {1}).let("Visible", False);
    const imaging::Image image = render(result);
    int opaque = 0, mismatches = 0, glowKept = 0, glowLost = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // Each pixel of the first result against the one 5 pixels right and down in the
            // second.
            const Pixel was = at(shown, x, y), is = at(image, x + 5, y + 5);
            // Opaque pixels must be copied exactly; pixels of the first glow with alpha above 40
            // must not lose opacity.
            if (was.a == 255) {
                ++opaque;
                mismatches += !(is == was);
            } else if (was.a > 40) {
                (is.a >= was.a ? glowKept : glowLost) += 1;
            }
        }
    // The picture has 2048 pixels less the hole's 128, so 1920 are opaque; the thresholds show
    // both kinds of pixel were actually met.
    EXPECT_GT(opaque, 1000);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(glowKept, 100);
    EXPECT_EQ(glowLost, 0);
    result.call("Close", {2});
}
