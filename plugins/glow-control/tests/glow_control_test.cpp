// The control as the host and the plug-in see it: its members, the collection that Pack makes,
// the colour swatch, and the library's registration.
#include "glow_control_fixture.h"

#include "glow/glow_parameters.h"

#include "automation/collection.h"
#include "automation/registry.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace automation;
using namespace glow_control_test;

namespace {

using Entries = std::vector<std::pair<std::string, Value>>;

// The reference points into the object that `packed` holds, so it stays valid only while that
// value lives. A logic_error here surfaces in the test as an uncaught exception.
Collection& asCollection(const Value& packed)
{
    auto* collection = dynamic_cast<Collection*>(packed.toObject().get());
    if (!collection)
        throw std::logic_error("Pack did not return a collection");
    return *collection;
}

Entries entriesOf(const Value& packed)
{
    Entries entries;
    // Entries keep the collection's order. A keyless entry appears as "(no key)" so that a
    // comparison still shows it.
    for (const auto& entry : asCollection(packed))
        entries.emplace_back(entry.key.value_or("(no key)"), entry.value);
    return entries;
}

}  // namespace

// Value equality includes the type, so these also check Boolean against 32-bit integer.
TEST_F(GlowControlTest, AFreshControlShowsAndPacksTheDefaultsInOrder)
{
    EXPECT_EQ(glow().get("Opacity"), Value(50));
    EXPECT_EQ(glow().get("Length"), Value(6));
    EXPECT_EQ(glow().get("Color"), Value(magenta));
    EXPECT_EQ(glow().get("Flash"), Value(True));

    // The pack order is Flash, Color, Opacity, Length, the order of the plug-in's parameter table.
    EXPECT_EQ(entriesOf(glow().call("Pack")),
              (Entries{{"Flash", Value(True)}, {"Color", Value(magenta)}, {"Opacity", Value(50)}, {"Length", Value(6)}}));
}

// The packed collection and the panel's labels come from the plug-in's table, which the object
// checks against: a key, default or label changed in one place shows everywhere.
TEST_F(GlowControlTest, TheUntouchedControlPacksTheTableInOrderUnderItsLabels)
{
    const Entries packed = entriesOf(glow().call("Pack"));
    ASSERT_EQ(packed.size(), glow::kParameters.size());
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const effect_kit::ParameterDeclaration& declared = glow::kParameters[i];
        SCOPED_TRACE(declared.key);
        EXPECT_EQ(packed[i].first, declared.key);
        // Switch parameters pack as Boolean and the rest as 32-bit integers, so Flash's initial 1
        // must come back as Value(True).
        if (declared.kind == effect_kit::ParameterKind::Switch)
            EXPECT_EQ(packed[i].second, Value(Boolean{declared.initial != 0}));
        else
            EXPECT_EQ(packed[i].second, Value(declared.initial));
    }
    const struct {
        const char* child;
        glow::Parameter parameter;
    } labels[] = {{"Label3", glow::kColour}, {"Label5", glow::kLength}, {"Label4", glow::kOpacity}};
    for (const auto& label : labels)
        EXPECT_EQ(child<QLabel>(label.child)->text(), QString::fromUtf8(glow::kParameters[label.parameter].label));
    EXPECT_EQ(child<QCheckBox>("Check1")->text(), QString::fromUtf8(glow::kParameters[glow::kFlash].label));
}

TEST_F(GlowControlTest, TextBoxesAreReadAsNumbersRoundedHalfToEven)
{
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0},      {"7abc", 7},    {"1 2", 12},  {"12.5", 12}, {"13.5", 14},
        {"-3", -3},   {"250", 250},   {"abc", 0},   {"2147483647", INT_MAX},
    };
    const struct {
        const char* textBox;
        const char* member;
    } fields[] = {{"Text3", "Opacity"}, {"Text4", "Length"}};

    // Every case is typed into both boxes and read both through the member and through a fresh
    // Pack, so the two paths must agree.
    for (const auto& field : fields)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(field.member) + " from \"" + c.text + "\"");
            retype(field.textBox, QString::fromUtf8(c.text));
            EXPECT_EQ(glow().get(field.member), Value(c.value));
            EXPECT_EQ(asCollection(glow().call("Pack")).item(field.member), Value(c.value));
        }
}

TEST_F(GlowControlTest, ANumberBeyondThirtyTwoBitsFailsItsPropertyAndPackWithOverflow)
{
    const struct {
        const char* textBox;
        const char* member;
        const char* otherMember;
        const char* caption;
    } fields[] = {{"Text4", "Length", "Opacity", "边缘发光范围"}, {"Text3", "Opacity", "Length", "发光不透明度%"}};

    for (const auto& field : fields) {
        SCOPED_TRACE(field.member);
        // Both boxes are reset each round so that only the box under test holds the oversized
        // number and the other member stays readable.
        retype("Text3", "50");
        retype("Text4", "6");
        retype(field.textBox, "99999999999");
        std::string description;
        try {
            glow().get(field.member);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), Overflow);
            description = e.description();
        }
        // The user learns which box holds what.
        EXPECT_NE(description.find(field.caption), std::string::npos) << description;
        EXPECT_NE(description.find("99999999999"), std::string::npos) << description;
        Value packed;
        // Pack fails as a whole with the same error, leaving `packed` empty rather than holding a
        // partial collection.
        EXPECT_EQ(errorOf([&] { packed = glow().call("Pack"); }), Overflow);
        EXPECT_TRUE(packed.isEmpty());
        EXPECT_TRUE(glow().get(field.otherMember).isNumeric());
    }
}

TEST_F(GlowControlTest, EveryPackIsANewCollectionOfTheFieldsAtThatMoment)
{
    const Value first = glow().call("Pack");
    const Value second = glow().call("Pack");
    // Two Packs in a row must give distinct objects with equal contents, compared by pointer and
    // by entries.
    EXPECT_NE(first.toObject(), second.toObject());
    EXPECT_EQ(entriesOf(first), entriesOf(second));

    retype("Text3", "75");
    const Value third = glow().call("Pack");
    EXPECT_EQ(asCollection(second).item("Opacity"), Value(50));
    EXPECT_EQ(asCollection(third).item("Opacity"), Value(75));
    Entries expected = entriesOf(second);
    // Index 2 is Opacity in pack order, so only that entry differs after 75 is typed.
    expected[2].second = Value(75);
    EXPECT_EQ(entriesOf(third), expected);
}

TEST_F(GlowControlTest, PackedItemsAreReachedLateBoundByKeyInAnyOrderAndByPosition)
{
    retype("Text4", "9");
    // Member and item keys are matched without regard to case, as "pack", "opacity" and "COLOR"
    // show.
    const Value packed = glow().call("pack");
    EXPECT_EQ(packed.get("Count"), Value(4));
    EXPECT_EQ(packed.get("Item", {"Length"}), Value(9));
    EXPECT_EQ(packed.get("Item", {"opacity"}), Value(50));
    EXPECT_EQ(packed.get("Item", {"Flash"}), Value(True));
    EXPECT_EQ(packed.get("Item", {"COLOR"}), Value(magenta));

    const Value byPosition[] = {Value(True), Value(magenta), Value(50), Value(9)};
    // Positions are 1-based and follow pack order, so position 4 is Length, here retyped to 9.
    for (std::int32_t position = 1; position <= 4; ++position)
        EXPECT_EQ(packed.get("Item", {position}), byPosition[position - 1]) << position;
}

TEST_F(GlowControlTest, MembersAnswerWithoutRegardToCaseAndAreReadOnly)
{
    EXPECT_EQ(glow().get("OPACITY"), Value(50));
    EXPECT_EQ(glow().get("length"), Value(6));
    EXPECT_EQ(glow().get("color"), Value(magenta));
    EXPECT_EQ(glow().get("fLaSh"), Value(True));
    EXPECT_EQ(asCollection(glow().call("pack")).count(), 4);

    // Opacity has no setter, so let fails. The next read shows the failed attempt changed nothing.
    EXPECT_EQ(errorOf([&] { glow().let("Opacity", 80); }), ObjectDoesNotSupportMember);
    EXPECT_EQ(errorOf([&] { glow().get("Size"); }), ObjectDoesNotSupportMember);
    EXPECT_EQ(glow().get("Opacity"), Value(50));
}

TEST_F(GlowControlTest, FlashFollowsTheCheckBox)
{
    auto* box = child<QCheckBox>("Check1");
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(glow().get("Flash"), Value(False));
    EXPECT_EQ(asCollection(glow().call("Pack")).item("Flash"), Value(False));

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(glow().get("Flash"), Value(True));

    // Greyed cannot come from a click; a program can set it, and it still means flash.
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(glow().get("Flash"), Value(True));
}

TEST_F(GlowControlTest, AConfirmedColourFillsTheSwatch)
{
    // The dialog answers 0x12, 0x34, 0x56. The control stores red in the low byte, so the member
    // reads 0x563412.
    dialogs_.answers = {QColor(0x12, 0x34, 0x56)};
    clickSwatch();

    ASSERT_EQ(dialogs_.openedWith.size(), 1u);
    EXPECT_EQ(dialogs_.openedWith[0], QColor(255, 0, 255));  // preselects the swatch's colour
    EXPECT_EQ(dialogs_.owners[0], panel());
    EXPECT_EQ(glow().get("Color"), Value(0x563412));
    EXPECT_EQ(asCollection(glow().call("Pack")).item("Color"), Value(0x563412));
    QWidget* swatch = child("Picture2");
    // The swatch's centre pixel must show the chosen colour itself, not just the stored value.
    EXPECT_EQ(swatch->grab().toImage().pixelColor(swatch->rect().center()), QColor(0x12, 0x34, 0x56));
}

TEST_F(GlowControlTest, ACancelledColourDialogLeavesTheSwatchAsItWas)
{
    // Answers are used in order, and nullopt is a cancelled dialog. Each opening preselects the
    // current colour, so the third opens with 10, 20, 30, stored as 0x1E140A.
    dialogs_.answers = {std::nullopt, QColor(10, 20, 30), std::nullopt};
    clickSwatch();
    EXPECT_EQ(glow().get("Color"), Value(magenta));
    clickSwatch();
    EXPECT_EQ(glow().get("Color"), Value(0x1E140A));
    clickSwatch();
    EXPECT_EQ(glow().get("Color"), Value(0x1E140A));
    EXPECT_EQ(dialogs_.openedWith, (std::vector<QColor>{QColor(255, 0, 255), QColor(255, 0, 255), QColor(10, 20, 30)}));
}

TEST_F(GlowControlTest, OnlyALeftClickOnTheSwatchOpensTheDialog)
{
    // A right click on the swatch and a left click on the emblem must both leave the dialog
    // unopened.
    QTest::mouseClick(child("Picture2"), Qt::RightButton);
    QTest::mouseClick(child("Picture1"), Qt::LeftButton);
    EXPECT_TRUE(dialogs_.openedWith.empty());
}

TEST_F(GlowControlTest, MembersFailCleanlyOnceTheHostingWindowHasDestroyedThePanel)
{
    // Destroying the hosting window destroys the panel; afterwards members fail with ObjectNotSet.
    window_.reset();
    EXPECT_EQ(errorOf([&] { glow().call("Pack"); }), ObjectNotSet);
    EXPECT_EQ(errorOf([&] { glow().get("Color"); }), ObjectNotSet);
}

TEST_F(GlowControlTest, AnUnhostedPanelIsMadeOnceAndGoesWithTheControl)
{
    Ref<Control> loose = createControl("Glowcontrol.Glow");
    // QPointer clears itself when the widget is deleted, which shows that releasing the last
    // reference to the control deletes its parentless panel.
    QPointer<QWidget> widget = loose->widget();
    EXPECT_EQ(widget->parentWidget(), nullptr);
    EXPECT_EQ(loose->widget(), widget.data());
    loose = nullptr;
    EXPECT_TRUE(widget.isNull());
}

TEST_F(GlowControlTest, RegistrationRecordsAControlClassOfTheLumipadLibrary)
{
    const auto location = registry::findClass("Glowcontrol.Glow");
    ASSERT_TRUE(location);
    EXPECT_TRUE(location->control);
    EXPECT_TRUE(std::filesystem::equivalent(location->libraryPath, GLOW_CONTROL_LIBRARY));

    const registry::Document document = registry::read();
    // The class key joins the classes root, CLSID and the class id with backslashes; its TypeLib
    // value leads to the library's name under version 1.0.
    const std::string classKey = std::string(registry::classesRoot) + "\\CLSID\\" + location->classId;
    const auto typeLib = document.stringValue(classKey + "\\TypeLib");
    ASSERT_TRUE(typeLib);
    EXPECT_EQ(document.stringValue(std::string(registry::classesRoot) + "\\TypeLib\\" + *typeLib + "\\1.0"),
              "Lumipad");

    // Registered again however this test ends, so that it leaves the registry as it found it.
    struct RegisterAgain {
        ~RegisterAgain() { EXPECT_EQ(RegisterServer(GLOW_CONTROL_LIBRARY), 4); }
    } registerAgain;
    // Unregistering must remove the class so that lookup finds nothing and creating the control
    // fails with CannotCreateObject.
    EXPECT_EQ(UnregisterServer(GLOW_CONTROL_LIBRARY), 4);
    EXPECT_FALSE(registry::findClass("Glowcontrol.Glow"));
    EXPECT_EQ(errorOf([] { createControl("Glowcontrol.Glow"); }), CannotCreateObject);
}

TEST_F(GlowControlTest, UnpackShowsWhatPackMadeAndABadValueChangesNothing)
{
    auto saved = automation::make<automation::Collection>();
    saved->add(Value(automation::Boolean{false}), "Flash");
    saved->add(Value(0x00D7FF), "Color");  // gold, red in the low byte
    saved->add(Value(75), "Opacity");
    saved->add(Value(5), "Length");
    glow().call("Unpack", {Value(saved)});
    // Unpacking a collection shaped like Pack's output and packing again must give the same
    // entries in the same order, and the text box shows the new opacity.
    EXPECT_EQ(entriesOf(glow().call("Pack")), entriesOf(Value(saved)));
    EXPECT_EQ(child<QLineEdit>("Text3")->text(), QStringLiteral("75"));

    // Only what the collection holds changes.
    auto lengthOnly = automation::make<automation::Collection>();
    lengthOnly->add(Value(9), "Length");
    // Only Length is given, so Opacity keeps the 75 from the previous Unpack.
    glow().call("Unpack", {Value(lengthOnly)});
    EXPECT_EQ(glow().get("Length"), Value(9));
    EXPECT_EQ(glow().get("Opacity"), Value(75));

    auto bad = automation::make<automation::Collection>();
    bad->add(Value(20), "Opacity");
    bad->add(Value("not a colour"), "Color");
    // Opacity precedes the bad colour yet stays 75, so the whole collection is checked before any
    // field changes. An argument that is not a collection fails the same way.
    EXPECT_EQ(errorOf([&] { glow().call("Unpack", {Value(bad)}); }), automation::TypeMismatch);
    EXPECT_EQ(glow().get("Opacity"), Value(75));
    EXPECT_EQ(errorOf([&] { glow().call("Unpack", {Value(7)}); }), automation::TypeMismatch);
}
