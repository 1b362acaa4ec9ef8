/*
 * Checks the two conversions between a chain link's named parameters and automation collections.
 * parameterCollection hands a link's parameters over as a keyed collection that keeps each value's
 * type. frozenParameters turns what a control packed back into a parameter list, widening narrow
 * numbers and refusing items a link cannot hold.
 */
#include "batch/chain_values.h"

#include "automation/error.h"
#include "automation/testing/error_of.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

using automation::testing::errorOf;

TEST(ChainValues, ALinksParametersBecomeAKeyedCollectionOfTheirOwnTypes)
{
    const Link link{"Glow", "GlowPlugin.Glow", {{"Flash", false}, {"Color", std::int32_t{255}}, {"Gamma", 2.2}, {"Name", std::string("x")}}};
    const auto collection = parameterCollection(link);
    ASSERT_EQ(collection->count(), 4);
    // The key was given as "Flash", so finding it as "flash" shows that item lookup ignores case.
    EXPECT_EQ(collection->item("flash").type(), automation::Value::Type::Boolean);
    EXPECT_EQ(collection->item("Color"), automation::Value(std::int32_t{255}));
    EXPECT_EQ(collection->item("Gamma"), automation::Value(2.2));
    EXPECT_EQ(collection->item("Name"), automation::Value("x"));
}

TEST(ChainValues, WhatAControlPacksIsFrozenWithNarrowTypesWidened)
{
    automation::Collection packed;
    packed.add(automation::Boolean{true}, "Flash");
    // A 16-bit 7 comes back as a 32-bit 7, and the float 0.5 comes back as the double 0.5, which
    // it equals exactly.
    packed.add(std::int16_t{7}, "Length");
    packed.add(0.5f, "Softness");
    // 70000 does not fit in 16 bits, so this checks that a 32-bit value passes through unchanged.
    packed.add(std::int32_t{70000}, "Color");
    EXPECT_EQ(frozenParameters(packed), (std::vector<Parameter>{{"Flash", true},
                                                               {"Length", std::int32_t{7}},
                                                               {"Softness", 0.5},
                                                               {"Color", std::int32_t{70000}}}));
    // Frozen and handed over again, the plug-in sees what the control packed.
    const auto again = parameterCollection(Link{"Glow", "GlowPlugin.Glow", frozenParameters(packed)});
    EXPECT_EQ(again->item("Length").toInt32(), 7);
}

TEST(ChainValues, APackedItemAChainCannotHoldIsRefused)
{
    automation::Collection unnamed;
    // Added without a key, so the item has no parameter name.
    unnamed.add(std::int32_t{1});
    EXPECT_EQ(errorOf([&] { frozenParameters(unnamed); }), automation::TypeMismatch);

    automation::Collection withObject;
    withObject.add(automation::make<automation::Collection>(), "Inner");
    EXPECT_EQ(errorOf([&] { frozenParameters(withObject); }), automation::TypeMismatch);
}

}  // namespace
}  // namespace batch
