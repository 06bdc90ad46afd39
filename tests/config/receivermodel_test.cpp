/*
 * Checks ReceiverModel, built from a firmware byte and a product byte, whose version packs them as
 * firmware × 256 + product. The table's rows sit at the edges of the firmware ranges: below 0x20
 * nothing, up to 0x3F markup only, from 0x40 to 0x5F every feature, and from 0x60 no laser-only
 * mode and no key page, except product 163, which keeps its key page.
 */
#include "config/receivermodel.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceiverModel, WhatEachFirmwareAndModelCanDo)
{
    struct Case {
        std::uint8_t firmware;
        std::uint8_t product;
        bool markup, selfMarkup, onlyTheLaser, generalPage, keyPage;
    };
    const Case cases[] = {
        {0x1F, 5, false, false, false, false, false},
        {0x20, 5, true, false, false, false, false},
        {0x3F, 163, true, false, false, false, false},
        {0x40, 5, true, true, true, true, true},
        {0x5F, 5, true, true, true, true, true},
        {0x60, 5, true, true, false, true, false},
        {0x60, 163, true, true, false, true, true}, // the KX50 keeps its key page
        {0xA0, 163, true, true, false, true, true},
        {0xC0, 5, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        const ReceiverModel model(c.firmware, c.product);
        // Printing the version in hex shows the failing row as its firmware byte followed by its
        // product byte.
        SCOPED_TRACE(testing::Message() << std::hex << model.version());
        EXPECT_EQ(model.version(), std::uint32_t{c.firmware} * 256 + c.product);
        EXPECT_EQ(model.firmware(), c.firmware);
        EXPECT_EQ(model.productType(), c.product);
        EXPECT_EQ(model.hasMarkup(), c.markup);
        EXPECT_EQ(model.hasSelfMarkup(), c.selfMarkup);
        EXPECT_EQ(model.hasOnlyTheLaser(), c.onlyTheLaser);
        EXPECT_EQ(model.hasGeneralPage(), c.generalPage);
        EXPECT_EQ(model.hasKeyPage(), c.keyPage);
    }
    EXPECT_TRUE(ReceiverModel(0x40, 6).hasRedLaser());
    EXPECT_FALSE(ReceiverModel(0x40, 5).hasRedLaser());
    EXPECT_TRUE(ReceiverModel(0x40, 164).scenesAlwaysOn());
    EXPECT_FALSE(ReceiverModel(0x40, 163).scenesAlwaysOn());
    // The one-argument constructor takes the packed version: 0x40A3 is firmware 0x40 and product
    // 0xA3, which is 163, the product kept apart in the table.
    EXPECT_TRUE(ReceiverModel(0x40A3).isKX50());
}

} // namespace
