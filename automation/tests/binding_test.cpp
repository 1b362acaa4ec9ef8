/*
 * Tests late binding on an Object whose members come from a MemberTable: names match in any case,
 * argument counts and kinds are checked, and errors carry the class's source. Also checks the type
 * information built from that table, the numbering of live objects by handles, and the members a
 * ControlWrapper exposes by name.
 */
#include "automation/control_wrapper.h"
#include "automation/error.h"
#include "automation/handles.h"
#include "automation/object.h"

#include "automation/testing/error_of.h"

#include <gtest/gtest.h>

using namespace automation;
using automation::testing::errorOf;

namespace {

class Thing : public Object {
public:
    const TypeInfo& typeInfo() const override
    {
        static const TypeInfo info =
            MemberTable<Thing>()
                .method("Scale", 10, {{"factor"}, {"offset", false, true}},
                        [](Thing& t, Args a) {
                            // Scale multiplies Width by factor and adds the optional offset, then
                            // returns the new width.
                            t.width = t.width * a[0].toInt32() + a[1].toInt32();
                            return Value(t.width);
                        })
                .get("Width", 11, [](Thing& t, Args) { return Value(t.width); })
                .let("Width", 11, {"value"},
                     [](Thing& t, Args a) {
                         t.width = a.value().toInt32();
                         return Value();
                     })
                .set("Child", AutoId, {"value", true},
                     [](Thing& t, Args a) {
                         t.child = a.value().toObject();
                         return Value();
                     })
                .get("Child", AutoId, [](Thing& t, Args) { return Value(t.child); })
                .method("Explode", AutoId, {}, [](Thing&, Args) -> Value { throw std::logic_error("boom"); })
                .method("Raise", AutoId, {},
                        [](Thing&, Args) -> Value { raise(SubscriptOutOfRange, ""); })
                .build("Thing", "ThingLib");
        return info;
    }
    std::int32_t width = 3;
    Ref<Object> child;
};

}  // namespace

TEST(Binding, MembersMatchWithoutRegardToCase)
{
    Value thing(make<Thing>());
    EXPECT_EQ(thing.get("width").toInt32(), 3);
    thing.let("WIDTH", 10);
    EXPECT_EQ(thing.get("Width").toInt32(), 10);
    // The offset is left out and adds nothing: 10 * 2 = 20; the next call gives 20 * 2 + 1 = 41.
    EXPECT_EQ(thing.call("scale", {2}).toInt32(), 20);
    EXPECT_EQ(thing.call("SCALE", {2, 1}).toInt32(), 41);
    // A late-bound caller may read a method as a property and call a property as a method.
    EXPECT_EQ(thing.call("Width").toInt32(), 41);

    Value child(make<Thing>());
    thing.set("child", child);
    EXPECT_EQ(thing.get("Child"), child);
}

TEST(Binding, UnknownMembersWrongCountsAndWrongKindsFail)
{
    Value thing(make<Thing>());
    std::string source;
    EXPECT_EQ(errorOf([&] { thing.get("Height"); }, &source), ObjectDoesNotSupportMember);
    // An unknown member reports the source given to build, "ThingLib".
    EXPECT_EQ(source, "ThingLib");
    // Scale needs its factor and takes at most two arguments, so none and three both fail.
    EXPECT_EQ(errorOf([&] { thing.call("Scale"); }), WrongArgumentCount);
    EXPECT_EQ(errorOf([&] { thing.call("Scale", {1, 2, 3}); }), WrongArgumentCount);
    // Child has only Get and Set accessors, so assigning it with Let finds no member.
    EXPECT_EQ(errorOf([&] { thing.let("Child", 5); }), ObjectDoesNotSupportMember);
    // Value::set refuses a non-object before any call is made.
    EXPECT_EQ(errorOf([&] { thing.set("Child", 5); }), TypeMismatch);
    // "x" cannot become a number for factor.
    EXPECT_EQ(errorOf([&] { thing.call("Scale", {"x"}); }), TypeMismatch);
}

TEST(Binding, AnythingAMemberThrowsReachesTheCallerAsAnAutomationError)
{
    Value thing(make<Thing>());
    std::string source;
    // A std::logic_error from the member's body becomes AutomationError with the class's source.
    EXPECT_EQ(errorOf([&] { thing.call("Explode"); }, &source), AutomationError);
    EXPECT_EQ(source, "ThingLib");
    EXPECT_EQ(errorOf([&] { thing.call("Raise"); }, &source), SubscriptOutOfRange);
    EXPECT_EQ(source, "ThingLib");  // an error without a source gets the class's
}

TEST(Binding, TypeInformationListsMembersOnceWithSharedIds)
{
    const TypeInfo& info = make<Thing>()->typeInfo();
    // Width's getter and letter share their explicit id 11; Child's two AutoId accessors also
    // share one id between them, distinct from Explode's.
    EXPECT_EQ(info.idOfName("width"), 11);
    EXPECT_EQ(info.idOfName("Child"), info.idOfName("CHILD"));
    EXPECT_NE(info.idOfName("Child"), info.idOfName("Explode"));
    ASSERT_EQ(info.members().size(), 7u);
    // Scale comes first, as registered, and its second parameter keeps its name and optional flag.
    EXPECT_EQ(info.members()[0].params[1].name, "offset");
    EXPECT_TRUE(info.members()[0].params[1].optional);
}

TEST(Handles, NameLiveObjectsAndRefuseUnknownNumbers)
{
    Ref<Object> thing = make<Thing>();
    const std::uint32_t h = handles::acquire(thing);
    // Acquiring an object that already has a handle returns the same number.
    EXPECT_EQ(handles::acquire(thing), h);
    EXPECT_EQ(handles::find(h), thing);
    // One release drops the handle even after two acquires, and the final refCount of 1 shows no
    // reference remains beyond thing.
    handles::release(h);
    EXPECT_EQ(errorOf([&] { handles::find(h); }), InvalidArgument);
    // A number never handed out is refused the same way.
    EXPECT_EQ(errorOf([] { handles::find(0xDEADBEEF); }), InvalidArgument);
    EXPECT_EQ(thing->refCount(), 1);
}

TEST(ControlWrapper, OffersObjectHeightAndVisibleByName)
{
    class Wrapper : public ControlWrapper {
    public:
        Ref<Object> controlObject() const override { return control; }
        float heightTwips() const override { return 1860.0f; }
        void setVisible(bool v) override { visible = v; }
        Ref<Object> control = make<Thing>();
        bool visible = false;
    };
    auto wrapper = make<Wrapper>();
    Value w(wrapper);
    // Object returns the wrapped control, whose own members are then reached late-bound.
    EXPECT_EQ(w.get("Object").get("Width").toInt32(), 3);
    EXPECT_EQ(w.get("height").toSingle(), 1860.0f);
    // Height comes back as a Single, as heightTwips gives it.
    EXPECT_EQ(w.get("Height").type(), Value::Type::Single);
    // Letting Visible calls the wrapper's setVisible.
    w.let("Visible", True);
    EXPECT_TRUE(wrapper->visible);
}
