/*
 * Feeds simulated measurement messages one at a time to ScheduleRecord and checks which of them
 * lead to a record, and of which kind. What is remembered between messages lies in
 * AcquisitionState: the sample count, the record counter and the previous trigger bit. Calling
 * Feed again with the same state therefore carries on where the last call stopped. The table
 * starts each case from a fresh state, while the separate tests cover mode changes, switching off
 * and the wrapping of the number.
 */
#include "acquisition/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tz::acquisition;

namespace {

using Record = std::pair<int, RecordKind>;  // message number (from 1), kind
constexpr auto Rate = RecordKind::Rate;
constexpr auto Trigger = RecordKind::Trigger;

// Runs `messages` measurement messages through the decision; `triggerAt(n)` is bit 3 of message n.
std::vector<Record> Feed(AcquisitionState& state, int messages, int speedIndex, bool triggerMode,
                         const std::function<bool(int)>& triggerAt, int firstMessage = 1) {
    std::vector<Record> records;
    // firstMessage shifts only the numbers that triggerAt sees and the list reports; the count in
    // the state is not affected.
    for (int n = firstMessage; n < firstMessage + messages; ++n) {
        const auto bits = static_cast<std::uint8_t>(triggerAt(n) ? TriggerBit : 0);
        const RecordKind kind = ScheduleRecord(state, {true, speedIndex, triggerMode, bits});
        if (kind != RecordKind::None) {
            records.emplace_back(n, kind);
        }
    }
    return records;
}

const auto Never = [](int) { return false; };
// The bit stays set from message `first` on, which makes a single rising edge.
std::function<bool(int)> From(int first) {
    return [first](int n) { return n >= first; };
}

struct SequenceCase {
    std::string name;
    int speedIndex;
    bool triggerMode;
    int messages;
    std::function<bool(int)> trigger;
    std::vector<Record> expected;
    std::uint32_t countAfter;
};

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, RecordsAtTheExpectedMessages) {
    const SequenceCase& c = GetParam();
    AcquisitionState state;
    const auto records = Feed(state, c.messages, c.speedIndex, c.triggerMode, c.trigger);
    EXPECT_EQ(records, c.expected);
    // Rate and trigger records draw on the same counter, so from a fresh state it equals the
    // number of records expected.
    EXPECT_EQ(state.RecordCounter, static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(state.AcqSampleCount, c.countAfter);
}

// Lists the multiples of step up to and including messages: Every(5, 15) gives 5, 10 and 15.
std::vector<Record> Every(int step, int messages) {
    std::vector<Record> r;
    for (int n = step; n <= messages; n += step) {
        r.emplace_back(n, Rate);
    }
    return r;
}

// Entry n - 1 belongs to message n, so a case using this list may run six messages at most. The
// bit rises at messages 2 and 5; at 3 and 6 it is merely still set and makes no record.
const std::vector<int> TriggerBits{0, 1, 1, 0, 1, 1};

// At index 4 a rate record is due after 100 messages, so 250 messages leave a count of 50. A
// trigger record at 50 does not restart that count: the rate records stay at 100 and 200. When a
// rate record is due the trigger test is skipped and the previous bit keeps its old value, so an
// edge at 100 is found at 101. At index 0 a rate record is due each time and the trigger test gets
// no turn.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, Sequences,
    ::testing::Values(
        SequenceCase{"OnePerSecond", 4, false, 250, Never, {{100, Rate}, {200, Rate}}, 50},
        SequenceCase{"EveryMessageAtIndex0", 0, false, 37, Never, Every(1, 37), 0},
        SequenceCase{"EverySecondMessageAtIndex1", 1, false, 10, Never, Every(2, 10), 0},
        SequenceCase{"TwentyASecond", 2, false, 15, Never, Every(5, 15), 0},
        SequenceCase{"TriggerModeRisingEdgesOnly",
                     4,
                     true,
                     6,
                     [](int n) { return TriggerBits[static_cast<std::size_t>(n - 1)] != 0; },
                     {{2, Trigger}, {5, Trigger}},
                     6},
        SequenceCase{"TriggerSetInTheFirstMessage", 4, true, 3, From(1), {{1, Trigger}}, 3},
        SequenceCase{"EdgeBetweenRateRecords", 4, false, 250, From(50), {{50, Trigger}, {100, Rate}, {200, Rate}}, 50},
        SequenceCase{"EdgeOnARateRecordIsSeenOnTheNextMessage",
                     4,
                     false,
                     250,
                     From(100),
                     {{100, Rate}, {101, Trigger}, {200, Rate}},
                     50},
        SequenceCase{"Index0NeverRunsTheTriggerTest", 0, false, 5, From(2), Every(1, 5), 0},
        SequenceCase{"NoSelectionMakesOnlyTriggerRecords", -1, false, 6, From(3), {{3, Trigger}}, 6},
        SequenceCase{"OneEvery6Minutes", 7, false, 72000, Never, {{36000, Rate}, {72000, Rate}}, 0},
        SequenceCase{"OneAnHour", 8, false, 720000, Never, {{360000, Rate}, {720000, Rate}}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(Scheduler, IndexBeyondTheListStillRecordsEveryEdge) {
    AcquisitionState state;
    // The bit is set for one message in a thousand and falls again at the next, so each of the
    // five is a new edge.
    const auto records = Feed(state, 5000, 9, false, [](int n) { return n % 1000 == 0; });
    EXPECT_EQ(records, (std::vector<Record>{
                           {1000, Trigger}, {2000, Trigger}, {3000, Trigger}, {4000, Trigger}, {5000, Trigger}}));
}

TEST(Scheduler, AfterTriggerModeTheCountThatRanOnWritesARateRecordAtOnce) {
    AcquisitionState state;
    EXPECT_TRUE(Feed(state, 1000, 4, true, Never).empty());
    EXPECT_EQ(state.AcqSampleCount, 1000U);
    // The count stands at 1000, well past the 100 needed, so the first message is recorded and the
    // count returns to 0. The next record then takes a full 100 messages: 1001 + 100 = 1101.
    EXPECT_EQ(Feed(state, 1, 4, false, Never, 1001), (std::vector<Record>{{1001, Rate}}));
    EXPECT_EQ(state.AcqSampleCount, 0U);
    EXPECT_EQ(Feed(state, 100, 4, false, Never, 1002), (std::vector<Record>{{1101, Rate}}));
}

TEST(Scheduler, OffHoldsTheCountAtZeroAndTheRecordNumbersRunOn) {
    AcquisitionState state;
    (void)Feed(state, 150, 4, false, Never);
    EXPECT_EQ(state.RecordCounter, 1);
    EXPECT_EQ(state.AcqSampleCount, 50U);

    // The trigger bit is set in these messages, yet it must leave neither a record nor a
    // remembered bit behind.
    for (int n = 0; n < 30; ++n) {
        EXPECT_EQ(ScheduleRecord(state, {false, 4, false, TriggerBit}), RecordKind::None);
    }
    // Had the count stayed at 50, the next rate record would come 50 messages after switching on
    // and not 100.
    EXPECT_EQ(state.AcqSampleCount, 0U);
    EXPECT_FALSE(state.PrevTriggerBit) << "the trigger test does not run while acquisition is off";

    // On again: the N-th message writes the next number, not 1.
    EXPECT_EQ(Feed(state, 100, 4, false, Never), (std::vector<Record>{{100, Rate}}));
    EXPECT_EQ(state.RecordCounter, 2);
}

TEST(Scheduler, TheRecordNumberWrapsInsteadOfOverflowing) {
    AcquisitionState state;
    state.RecordCounter = INT32_MAX;
    // Index 0 makes a record at the first message, so one call is enough to step past INT32_MAX.
    // Overflow of a signed integer is undefined in C++, so a plain increment would not guarantee
    // this result.
    EXPECT_EQ(ScheduleRecord(state, {true, 0, false, 0}), RecordKind::Rate);
    EXPECT_EQ(state.RecordCounter, INT32_MIN);
}

}  // namespace
