/*
 * Checks the parameter table against the layouts it describes. The first two tests look at the
 * table alone: where the bytes of each row go, and whether rows are unique and can be found again
 * by mnemonic and id. The last one sets values in a MeterModel and reads its configuration message
 * through the table's offsets, so the table and the model have to agree on the layout.
 */
#include "device/parameter_table.h"

#include "device/meter_model.h"
#include "device/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tz::device {
namespace {

// A row's width follows from which member pointer it has set: floats and whole numbers take 4
// bytes, list and flag fields take one.
std::size_t WidthOf(const ParameterInfo& info) {
    return info.singleField || info.wholeField ? 4 : 1;
}

// Where a new row's bytes go: every field lies inside its message or command and no two share a byte.
TEST(ParameterTable, FieldsFitTheirMessageAndCommandsWithoutOverlap) {
    // One flag per byte, set as rows claim it. A byte claimed twice fails, while an unclaimed one
    // is allowed, since the message has gaps.
    std::vector<bool> messageTaken(ConfigMessageLength, false);
    messageTaken[0] = messageTaken[1] = true;  // the code and the firmware version
    for (const ParameterInfo& info : Parameters) {
        SCOPED_TRACE(std::string(info.mnemonic));
        // Stops the test before the loop would index past the end of the flags, which vector does
        // not check.
        ASSERT_LE(info.messageAt + WidthOf(info), ConfigMessageLength);
        for (std::size_t i = info.messageAt; i < info.messageAt + WidthOf(info); ++i) {
            EXPECT_FALSE(messageTaken[i]) << "message byte " << i;
            messageTaken[i] = true;
        }
    }
    for (const SaveGroup group : {SaveGroup::Relays, SaveGroup::Measure, SaveGroup::RS485, SaveGroup::Others}) {
        const SaveCommandShape shape = SaveCommandOf(group);
        ASSERT_LE(shape.length, CommandBufferSize);
        EXPECT_EQ(SaveGroupOf(shape.code), group);
        std::vector<bool> taken(shape.length, false);
        // Byte 0 holds the command code, so no parameter may claim it.
        taken[0] = true;
        for (const ParameterInfo& info : Parameters) {
            if (info.group != group) {
                continue;
            }
            SCOPED_TRACE(std::string(info.mnemonic));
            ASSERT_LE(info.commandAt + WidthOf(info), shape.length);
            for (std::size_t i = info.commandAt; i < info.commandAt + WidthOf(info); ++i) {
                EXPECT_FALSE(taken[i]) << "command byte " << i;
                taken[i] = true;
            }
        }
    }
}

TEST(ParameterTable, EveryRowNamesOneFieldAndItsOwnControlAndKey) {
    std::set<std::string_view> controls;
    std::set<std::string_view> mnemonics;
    for (const ParameterInfo& info : Parameters) {
        SCOPED_TRACE(std::string(info.mnemonic));
        const int fields = (info.listField != nullptr) + (info.flagField != nullptr) + (info.singleField != nullptr) +
                           (info.wholeField != nullptr);
        // The comparisons add up as 0 or 1 each. No field set would leave the row without a value,
        // and two would make its width and type ambiguous.
        EXPECT_EQ(fields, 1);
        // Inserting into a set reports false for an entry already present, which exposes a
        // duplicate.
        EXPECT_TRUE(controls.insert(info.control).second);
        EXPECT_TRUE(mnemonics.insert(info.mnemonic).second);
        EXPECT_EQ(FindParameter(info.mnemonic), info.id);
        // Compares addresses, not contents: looking up the id must lead to this very row, so a
        // wrong or repeated id fails even if the rows look alike.
        EXPECT_EQ(&Info(info.id), &info);
        EXPECT_EQ(info.text != NumberText::None, IsNumberBox(info.id));
    }
}

// A value written through the table reaches the meter's configuration message at the row's place.
TEST(ParameterTable, TheSimulatedMetersMessageCarriesEachValueAtItsPlace) {
    MeterModel model;
    // The changed values cover a float, a whole number and two single-byte fields; the remaining
    // rows are checked with their defaults.
    MeterConfig values;
    values.P3H = 12.5f;
    values.trA = 4321;
    values.RS2 = 42;
    values.BEP = 0;
    model.setParameters(values);
    const MeterMessage message = model.configurationMessage();
    for (const ParameterInfo& info : Parameters) {
        SCOPED_TRACE(std::string(info.mnemonic));
        if (info.singleField) {
            // Exact equality is right here, because the float's bits are carried over without any
            // arithmetic.
            EXPECT_EQ(ReadFloatLE(message.data() + info.messageAt), values.*info.singleField);
        } else if (info.wholeField) {
            EXPECT_EQ(ReadInt32LE(message.data() + info.messageAt), values.*info.wholeField);
        } else {
            EXPECT_EQ(static_cast<std::int8_t>(message[info.messageAt]), ByteOf(values, info.id));
        }
    }
}

}  // namespace
}  // namespace tz::device
