// The plug-in object as the host sees it: its members, its three fields and its registration.
#include "glow_fixture.h"

#include "automation/control_wrapper.h"
#include "automation/handles.h"
#include "automation/registry.h"

using namespace automation;
using namespace glow_test;

namespace {

// What a window would hand the plug-in for a control it hosts.
class StubWrapper final : public ControlWrapper {
public:
    // Gives the tests an object of the wrapper kind to put in the Control slot; no test here
    // relies on what its members return.
    Ref<Object> controlObject() const override { return nullptr; }
    float heightTwips() const override { return 1860.0f; }
    void setVisible(bool) override {}
};

Value heldControl(const Value& glow) { return glow.get("Control"); }

}  // namespace

// Reading Parameters on a fresh object yields an empty collection rather than nothing.
TEST(GlowObject, AFreshObjectHoldsNothingAndIsNotConfirmed)
{
    Value glow = newGlow();
    EXPECT_EQ(glow.get("Name"), Value("Glow"));
    EXPECT_EQ(glow.get("Confirmed"), Value(False));
    EXPECT_FALSE(heldControl(glow).toObject());
    EXPECT_EQ(glow.get("Parameters").get("Count"), Value(0));
}

// Member names are matched without regard to case, so a write in one spelling is read back in
// another.
TEST(GlowObject, TheHostsLowerCaseSpellingsReachTheMembers)
{
    Value glow = newGlow();
    glow.let("confirmed", True);
    EXPECT_EQ(glow.get("CONFIRMED"), Value(True));
    glow.let("Confirmed", False);
    EXPECT_EQ(glow.get("confirmed"), Value(False));
}

// Each member's dispatch id is fixed, so calls made by number reach the same members as calls by
// name; Initialize answers 1 either way.
TEST(GlowObject, MembersAnswerToTheirFixedDispatchIds)
{
    Ref<Object> glow = newGlow().toObject();
    const std::pair<const char*, std::int32_t> members[] = {
        {"appendParameter", 0x60030073}, {"Control", 0x68030072},   {"Dispose", 0x60030074},
        {"Execute", 0x60030075},         {"ExecuteByPointer", 0x60030076}, {"Initialize", 0x60030077},
        {"Name", 0x68030071},            {"Parameters", 0x68030070}, {"Confirmed", 0x6803006f},
    };
    for (const auto& [name, id] : members)
        EXPECT_EQ(glow->typeInfo().idOfName(name), id) << name;
    std::vector<Value> none;
    EXPECT_EQ(glow->invoke(0x68030071, CallKind::Get, none), Value("Glow"));
    EXPECT_EQ(glow->invoke(0x60030077, CallKind::Method, none), Value(1));
}

TEST(GlowObject, InitializeChangesNothingAndDisposeEmptiesOnlyTheParameters)
{
    Value glow = newGlow();
    Value wrapper(make<StubWrapper>());
    glow.set("Control", wrapper);
    glow.let("Confirmed", True);
    glow.call("appendParameter", {5, "Opacity"});
    // before keeps the collection object itself, so the later checks compare identity, not
    // contents.
    Value before = glow.get("Parameters");

    EXPECT_EQ(glow.call("Initialize"), Value(1));
    EXPECT_EQ(glow.get("Parameters"), before);
    EXPECT_EQ(before.get("Count"), Value(1));

    EXPECT_EQ(glow.call("Dispose"), Value(1));
    Value after = glow.get("Parameters");
    // Dispose puts a new empty collection in the slot instead of clearing the old one. Anyone
    // still holding the old collection keeps its item, and the control and the Confirmed flag are
    // left as they were.
    EXPECT_NE(after, before);
    EXPECT_EQ(after.get("Count"), Value(0));
    EXPECT_EQ(before.get("Count"), Value(1));  // the old collection itself is not emptied
    EXPECT_EQ(heldControl(glow), wrapper);
    EXPECT_EQ(glow.get("Confirmed"), Value(True));
}

TEST(GlowObject, ParametersAreSharedWithTheGiverNeverCopied)
{
    Value glow = newGlow();
    auto given = glowParameters(false, 255, 50, 6);
    glow.set("Parameters", Value(given));
    EXPECT_EQ(glow.get("Parameters"), Value(given));
    EXPECT_EQ(glow.get("Parameters"), glow.get("Parameters"));

    // appendParameter returns nothing and adds straight into the caller's collection, taking its
    // count from 4 to 5; the new item answers both to its key and to position 5.
    EXPECT_TRUE(glow.call("appendParameter", {7, "Extra"}).isEmpty());
    EXPECT_EQ(given->count(), 5);
    EXPECT_EQ(given->item("Extra"), Value(7));
    EXPECT_EQ(given->item(5), Value(7));

    // Emptying the slot makes a fresh collection on the next read, never the old one.
    glow.set("Parameters", Value(Ref<Object>()));
    EXPECT_NE(glow.get("Parameters"), Value(given));
    EXPECT_EQ(glow.get("Parameters").get("Count"), Value(0));
}

TEST(GlowObject, AppendingBeforeAnyCollectionMakesOneAndKeepsIt)
{
    Value glow = newGlow();
    // With no collection yet, appendParameter makes one and keeps it; the lookup by "flash" shows
    // that keys match without regard to case.
    glow.call("appendParameter", {True, "Flash"});
    Value parameters = glow.get("Parameters");
    EXPECT_EQ(parameters.get("Count"), Value(1));
    EXPECT_EQ(parameters.call("Item", {"flash"}), Value(True));
}

TEST(GlowObject, ADuplicateKeyIsRefusedAndLeavesTheCollectionAsItWas)
{
    Value glow = newGlow();
    auto given = glowParameters(false, 255, 50, 6);
    glow.set("Parameters", Value(given));
    // glowParameters has already added "Color", so both spellings collide, and the count and the
    // stored value stay as they were.
    EXPECT_EQ(errorOf([&] { glow.call("appendParameter", {99, "Color"}); }), KeyAlreadyExists);
    EXPECT_EQ(errorOf([&] { glow.call("appendParameter", {99, "color"}); }), KeyAlreadyExists);
    EXPECT_EQ(given->count(), 4);
    EXPECT_EQ(given->item("Color"), Value(255));
}

TEST(GlowObject, ObjectsOfTheWrongKindAreRefusedAndTheHeldOnesStay)
{
    Value glow = newGlow();
    Value wrapper(make<StubWrapper>());
    glow.set("Control", wrapper);
    auto given = glowParameters(false, 1, 2, 3);
    glow.set("Parameters", Value(given));

    Value notAWrapper(make<Collection>());
    // A refused assignment raises TypeMismatch and keeps the object already held.
    EXPECT_EQ(errorOf([&] { glow.set("Control", notAWrapper); }), TypeMismatch);
    EXPECT_EQ(heldControl(glow), wrapper);
    EXPECT_EQ(errorOf([&] { glow.set("Parameters", wrapper); }), TypeMismatch);
    EXPECT_EQ(glow.get("Parameters"), Value(given));

    // A new wrapper replaces the old one; no object clears the slot.
    Value other(make<StubWrapper>());
    glow.set("Control", other);
    EXPECT_EQ(heldControl(glow), other);
    // An empty reference clears Control, whereas Parameters makes a fresh collection on its next
    // read.
    glow.set("Control", Value(Ref<Object>()));
    EXPECT_FALSE(heldControl(glow).toObject());
}

TEST(GlowObject, TwoObjectsKeepTheirOwnState)
{
    // Each newGlow creates a separate object, so changes to the first never show in the second.
    Value first = newGlow(), second = newGlow();
    first.let("Confirmed", True);
    first.call("appendParameter", {1, "Opacity"});
    EXPECT_EQ(second.get("Confirmed"), Value(False));
    EXPECT_EQ(second.get("Parameters").get("Count"), Value(0));
}

TEST(GlowObject, AHandleThatNamesNoObjectIsAnErrorNotACrash)
{
    Value glow = newGlow();
    // A handle that was acquired and then released no longer names anything. Each of 0, -1, that
    // stale value and the largest int32 must fail with InvalidArgument.
    const std::uint32_t stale = handles::acquire(make<Collection>());
    handles::release(stale);
    for (const std::int32_t handle : {0, -1, static_cast<std::int32_t>(stale), 0x7fffffff})
        EXPECT_EQ(errorOf([&] { glow.call("ExecuteByPointer", {handle}); }), InvalidArgument) << handle;
}

TEST(GlowObject, RegistrationRecordsTheClassAndItsTypeLibrary)
{
    newGlow();
    const auto location = registry::findClass("GlowPlugin.Glow");
    ASSERT_TRUE(location);
    // The registry records the canonical path of the private copy, not of the build's library, and
    // registers the class as no control.
    EXPECT_EQ(std::filesystem::path(location->libraryPath), std::filesystem::canonical(glowLibrary()));
    EXPECT_FALSE(location->control);

    const registry::Document document = registry::read();
    // The class's TypeLib value holds the type library's id, under which version 17.0 must carry
    // the name GlowPlugin.
    const std::string classKey = std::string(registry::classesRoot) + "\\CLSID\\" + location->classId;
    const auto typeLib = document.stringValue(classKey + "\\TypeLib");
    ASSERT_TRUE(typeLib);
    EXPECT_EQ(document.stringValue(std::string(registry::classesRoot) + "\\TypeLib\\" + *typeLib + "\\17.0"),
              "GlowPlugin");
}
