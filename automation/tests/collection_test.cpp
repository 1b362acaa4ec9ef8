/*
 * Tests Collection: items found by key in any case or by one-based position, insertion order kept
 * in iteration, errors for missing keys, out-of-range positions and duplicate keys, and keys and
 * positions staying in step as items are removed. The same members are also called late-bound by
 * name.
 */
#include "automation/collection.h"
#include "automation/error.h"

#include "automation/testing/error_of.h"

#include <gtest/gtest.h>

using namespace automation;
using automation::testing::errorOf;

namespace {

Ref<Collection> glowParameters()
{
    auto c = make<Collection>();
    c->add(True, "Flash");
    c->add(16711935, "Color");
    c->add(50, "Opacity");
    c->add(6, "Length");
    return c;
}

}  // namespace

TEST(Collection, ItemsByKeyInAnyCaseAndByPosition)
{
    auto c = glowParameters();
    EXPECT_EQ(c->count(), 4);
    EXPECT_EQ(c->item("length"), Value(6));
    EXPECT_EQ(c->item("COLOR"), Value(16711935));
    EXPECT_EQ(c->item(1), Value(True));
    // A Double position works as well as an integer: 4.0 is the fourth item.
    EXPECT_EQ(c->item(Value(4.0)), Value(6));

    std::vector<std::string> keys;
    for (const auto& entry : *c)
        keys.push_back(*entry.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Flash", "Color", "Opacity", "Length"}));
}

TEST(Collection, ErrorsForMissingKeysPositionsAndDuplicates)
{
    auto c = glowParameters();
    EXPECT_EQ(errorOf([&] { c->item("Missing"); }), InvalidArgument);
    // Positions run from 1 to count, so 0 and 5 are both out of range for four items.
    EXPECT_EQ(errorOf([&] { c->item(0); }), SubscriptOutOfRange);
    EXPECT_EQ(errorOf([&] { c->item(5); }), SubscriptOutOfRange);
    // Keys clash without regard to case.
    EXPECT_EQ(errorOf([&] { c->add(1, "flash"); }), KeyAlreadyExists);
    EXPECT_EQ(c->count(), 4);  // the refused add left it as it was
    EXPECT_EQ(errorOf([&] { c->remove(Value("nope")); }), InvalidArgument);
}

TEST(Collection, RemoveKeepsKeysAndPositionsInStep)
{
    auto c = glowParameters();
    c->remove(Value("color"));
    EXPECT_EQ(c->count(), 3);
    // Removing Color, the second item, moves Opacity up from 3 to 2.
    EXPECT_EQ(c->item(2), Value(50));
    EXPECT_EQ(c->item("Length"), Value(6));
    c->add(255, "Color");  // the key is free again
    // A re-added key goes to the end, position 4.
    EXPECT_EQ(c->item(4), Value(255));
    c->remove(Value(1));
    EXPECT_EQ(c->item("Opacity"), Value(50));
    // Removing position 1, Flash, moves Opacity to the front.
    EXPECT_EQ(c->item(1), Value(50));
}

TEST(Collection, IsCalledLateBoundLikeAnyObject)
{
    Value c(make<Collection>());
    c.call("Add", {7});
    // Add takes the item first and its key second.
    c.call("add", {"x", "Key"});
    EXPECT_EQ(c.get("Count").toInt32(), 2);
    EXPECT_EQ(c.get("Item", {"KEY"}).toString(), "x");
    EXPECT_EQ(c.call("item", {1}).toInt32(), 7);
    c.call("Remove", {1});
    EXPECT_EQ(c.get("count").toInt32(), 1);
    EXPECT_EQ(errorOf([&] { c.call("Add", {1, "key"}); }), KeyAlreadyExists);
}

TEST(Collection, ContainsAKeyWithoutRegardToCaseUntilItIsRemoved)
{
    Collection c;
    c.add(1, "Phase");
    c.add(2);
    EXPECT_TRUE(c.contains("phase"));
    EXPECT_FALSE(c.contains("Flash"));
    c.remove(Value("PHASE"));
    EXPECT_FALSE(c.contains("Phase"));
}
