/*
 * Drives MeterModel the way a host program would and checks what comes back. One group of tests
 * asks for measurements at chosen times and decodes status bits, bar, extremes and output voltage;
 * another builds save commands byte by byte, passes them to handleCommand and compares the
 * answers, the stored parameters and the next configuration message. The model keeps relay states
 * and extremes from one measurement to the next, so the order of measurements inside a test is
 * part of its expectation, and a fresh model is made wherever cases must not influence each other.
 * The last test checks the static force profile functions, which need no model.
 */
#include "device/meter_model.h"

#include "device/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tz::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Masks the relay bits out of a status byte. Measurements at t = 0 also carry DIN1 and the
// trigger, which would otherwise spoil a comparison of relay states.
constexpr std::uint8_t RelayBits = StatusPK1 | StatusPK2;
// NaN compares false with both limits of a range, so a check that only rejects "below minimum or
// above maximum" would accept it. The save cases use it to pin down that it is refused.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Stores the float's bit pattern as four little-endian bytes. There is no bounds check: the caller
// must have sized the buffer to at least at + 4 bytes.
void putFloat(Bytes& bytes, std::size_t at, float value) {
    WriteUInt32LE(FloatBits(value), bytes.data() + at);
}

// The layout is packed: the code, three floats from byte 1, then the mode at 1 + 3 * 4 = 13, which
// gives 14 bytes in all.
Bytes saveRelays(float p1, float p2, float p3h, std::uint8_t mode) {
    Bytes c(14, 0);
    c[0] = CmdSaveRelays;
    putFloat(c, 1, p1);
    putFloat(c, 5, p2);
    putFloat(c, 9, p3h);
    c[13] = mode;
    return c;
}

Bytes saveMeasure(std::uint8_t filt, std::uint8_t dp, std::uint8_t rate, std::uint8_t unit, float offs, float tse,
                  float tra) {
    // The last float ends at byte 16, so bytes 17 to 19 stay zero. They still count towards the
    // length the model expects, as the short command test shows.
    Bytes c(20, 0);
    c[0] = CmdSaveMeasure;
    c[1] = filt;
    c[2] = dp;
    c[3] = rate;
    c[4] = unit;
    putFloat(c, 5, offs);
    putFloat(c, 9, tse);
    // The range travels as a float in this command, although the parameter is an integer and the
    // configuration message carries it as one.
    putFloat(c, 13, tra);
    return c;
}

Bytes saveRS485(std::uint8_t rs1, std::uint8_t rs2) {
    return {CmdSaveRS485, rs1, rs2};
}

Bytes saveOthers(std::uint8_t bep, std::uint8_t led, float ulo, float uhi) {
    // Three single bytes and two floats: 3 + 2 * 4 = 11.
    Bytes c(11, 0);
    c[0] = CmdSaveOthers;
    c[1] = bep;
    c[2] = led;
    putFloat(c, 3, ulo);
    putFloat(c, 7, uhi);
    return c;
}

// Builds the complete answer, code first and zeros up to the message length, so comparing with it
// also checks the size and the padding of what the model returned.
Bytes acknowledgement(std::uint8_t code) {
    Bytes m(MeterModel::MessageLength, 0);
    m[0] = code;
    return m;
}

// Reads a configuration message back into parameters, from the same offsets the program reads.
MeterConfig fromConfiguration(const Bytes& m) {
    // The message must hold at least 44 bytes, since the last float starts at byte 40 and the
    // indexing is unchecked.
    MeterConfig p;
    p.firmware = m[1];
    p.LED = m[2];
    p.BEP = m[3];
    p.RS2 = m[4];
    p.RS1 = m[5];
    p.DP = m[6];
    p.FILT = m[7];
    p.MODE = m[8];
    // Byte 9 belongs to no parameter, so the numbering skips from 8 to 10 here.
    p.rAtE = m[10];
    p.UnIt = m[11];
    p.oFFs = ReadFloatLE(&m[12]);
    p.tSE = ReadFloatLE(&m[16]);
    // Unlike its neighbours this field is a 32-bit integer; read as a float, 1000 would come out
    // as a tiny, meaningless number.
    p.trA = ReadInt32LE(&m[20]);
    p.P1 = ReadFloatLE(&m[24]);
    p.P2 = ReadFloatLE(&m[28]);
    p.P3H = ReadFloatLE(&m[32]);
    p.ULO = ReadFloatLE(&m[36]);
    p.UHI = ReadFloatLE(&m[40]);
    return p;
}

// Measures a chosen value: at t = 0 the force is 0, so the value is the offset.
LiveMeasurement measureValue(MeterModel& model, float value) {
    // Starting from the model's current parameters keeps the limits, mode and ranges a test has
    // set; only the offset is replaced, and it stays replaced afterwards.
    MeterConfig p = model.parameters();
    p.oFFs = value;
    model.setParameters(p);
    // This counts as a real measurement: it moves the held minimum and maximum and may switch
    // relays, so calling the helper an extra time can change later results.
    const Bytes message = model.measurementAt(0.0);
    LiveMeasurement live;
    EXPECT_TRUE(DecodeMeasurement(message, live));
    return live;
}

// One model runs through the cases in order, because the expected extremes build up: the 0
// measured first is still the minimum at t = 10. With the factory settings, 500 at t = 5 gives 500
// / 1000 = 50 percent and 5 V, and leaves PK1 off since it must exceed 500 + 10. At 1000 both
// relays are past their switching points of 510 and 810.
TEST(MeterModelTest, MeasurementFollowsTheForceCycle) {
    MeterModel model;
    struct Case {
        double t;
        float value;
        std::uint8_t status;
        float bar;
        float volts;
        float min;
        float max;
    };
    // Factory settings: P1 500, P2 800, P3H 10, trA 1000, ULO 0, UHI 1000.
    const Case cases[] = {
        {0.0, 0.0f, StatusDIN1 | StatusTrigger, 0.0f, 0.0f, 0.0f, 0.0f},
        {5.0, 500.0f, 0, 50.0f, 5.0f, 0.0f, 500.0f},
        {10.0, 1000.0f, StatusPK1 | StatusPK2 | StatusDIN1 | StatusTrigger, 100.0f, 10.0f, 0.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Bytes m = model.measurementAt(c.t);
        ASSERT_EQ(m.size(), MeterModel::MessageLength);
        EXPECT_EQ(m[0], MsgMeasurement);
        EXPECT_EQ(m[1], c.status);
        EXPECT_NEAR(ReadFloatLE(&m[2]), c.value, 1e-3f);
        // Bytes 6 to 9 lie between the value and the bar and are expected to stay zero.
        EXPECT_EQ(Bytes(m.begin() + 6, m.begin() + 10), Bytes(4, 0));
        EXPECT_NEAR(ReadFloatLE(&m[10]), c.bar, 1e-4f);
        EXPECT_NEAR(ReadFloatLE(&m[14]), c.min, 1e-3f);
        EXPECT_NEAR(ReadFloatLE(&m[18]), c.max, 1e-3f);
        EXPECT_NEAR(ReadFloatLE(&m[22]), c.volts, 1e-5f);
        // Whatever follows the measurement fields up to the full message length must be zero
        // padding.
        EXPECT_EQ(Bytes(m.begin() + MeasurementMessageLength, m.end()),
                  Bytes(MeterModel::MessageLength - MeasurementMessageLength, 0));
    }
}

TEST(MeterModelTest, OffsetShiftsTheValue) {
    MeterModel model;
    MeterConfig p;
    p.oFFs = -25.5f;
    model.setParameters(p);
    // The cycle peaks at 1000 at t = 10, so the offset gives 1000 - 25.5 = 974.5. The temporary
    // message lives until the end of the full expression, long enough for the float to be read out
    // of it.
    EXPECT_FLOAT_EQ(ReadFloatLE(&model.measurementAt(10.0)[2]), 974.5f);
}

TEST(MeterModelTest, DinAndTriggerDutyCycles) {
    struct Case {
        double t;
        bool din;
        bool trigger;
    };
    // The samples sit on both sides of each edge. They fit DIN being on for the first 2 s of every
    // 10 s, and the trigger for the first 0.5 s of every 2 s; the end of an interval is already
    // off. At 12.25 s, for example, DIN is 2.25 s into its period and off, while the trigger is
    // 0.25 s into its own and on.
    const Case cases[] = {{0.0, true, true},   {0.49, true, true},  {0.5, true, false},   {1.99, true, false},
                          {2.0, false, true},  {2.6, false, false}, {9.99, false, false}, {10.0, true, true},
                          {11.5, true, false}, {12.25, false, true}};
    MeterModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const std::uint8_t status = model.measurementAt(c.t)[1];
        EXPECT_EQ((status & StatusDIN1) != 0, c.din);
        EXPECT_EQ((status & StatusTrigger) != 0, c.trigger);
    }
}

TEST(MeterModelTest, RelaysSwitchWithHysteresisInBothModes) {
    // P1 100, P2 200, hysteresis 10: a relay turns on above P + 10 and off below P - 10.
    struct Step {
        float value;
        bool pk1Above;
        bool pk2Above;
    };
    // The sequence matters, because between the two thresholds a relay keeps its last state: 95
    // leaves PK1 off the first time, but on after 110.5 has switched it. Both thresholds are
    // strict, so exactly 110 does not switch on and exactly 90 does not switch off. For PK2 the
    // same happens at 210 and 190: 195 holds it, 189 releases it.
    const Step steps[] = {
        {95.0f, false, false}, {110.0f, false, false}, {110.5f, true, false},  {95.0f, true, false},
        {90.0f, true, false},  {89.5f, false, false},  {100.0f, false, false}, {215.0f, true, true},
        {195.0f, true, true},  {189.0f, true, false},  {150.0f, true, false},  {-5.0f, false, false},
    };
    for (const std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // A new model for each mode starts with both relays untriggered, as the first step at 95
        // requires.
        MeterModel model;
        MeterConfig p;
        p.P1 = 100.0f;
        p.P2 = 200.0f;
        p.P3H = 10.0f;
        p.MODE = mode;
        model.setParameters(p);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.value);
            const std::uint8_t relays = measureValue(model, s.value).StatusBits & RelayBits;
            const std::uint8_t above = (s.pk1Above ? StatusPK1 : 0) | (s.pk2Above ? StatusPK2 : 0);
            // Mode 1 reports the inverse of mode 0 while the switching points stay the same: with
            // only PK1 above its limit, mode 0 sets PK1 and mode 1 sets PK2.
            EXPECT_EQ(relays, mode == 0 ? above : RelayBits & ~above);
        }
    }
}

TEST(MeterModelTest, MinMaxHeldUntilReset) {
    MeterModel model;
    // The intermediate results are dropped on purpose; these calls only feed 5 and -3 into the
    // held extremes.
    measureValue(model, 5.0f);
    measureValue(model, -3.0f);
    LiveMeasurement live = measureValue(model, 8.0f);
    EXPECT_FLOAT_EQ(live.MinValue, -3.0f);
    EXPECT_FLOAT_EQ(live.MaxValue, 8.0f);

    EXPECT_EQ(model.handleCommand(Bytes{CmdResetMinMax}), std::vector<Bytes>{acknowledgement(CmdResetMinMax)});
    // After a reset the next value becomes both minimum and maximum. Restarting from 0 instead
    // would show a minimum of 0 here.
    live = measureValue(model, 2.0f);
    EXPECT_FLOAT_EQ(live.MinValue, 2.0f);
    EXPECT_FLOAT_EQ(live.MaxValue, 2.0f);
    live = measureValue(model, 4.0f);
    EXPECT_FLOAT_EQ(live.MinValue, 2.0f);
    EXPECT_FLOAT_EQ(live.MaxValue, 4.0f);
}

TEST(MeterModelTest, OutputVoltageScaledAndClamped) {
    struct Case {
        float ulo;
        float uhi;
        float value;
        float volts;
    };
    // The voltage is (value - ULO) / (UHI - ULO) * 10, held within 0 to 10. A reversed range works
    // with the same formula: for 300..100, 150 gives -150 / -200 * 10 = 7.5, and 0 gives 15, which
    // is cut to 10. Equal limits would divide by zero, and the expected result is 0 V whatever the
    // value.
    const Case cases[] = {
        {100.0f, 300.0f, 50.0f, 0.0f},   {100.0f, 300.0f, 100.0f, 0.0f}, {100.0f, 300.0f, 200.0f, 5.0f},
        {100.0f, 300.0f, 300.0f, 10.0f}, {100.0f, 300.0f, 1e6f, 10.0f},  {300.0f, 100.0f, 150.0f, 7.5f},
        {300.0f, 100.0f, 0.0f, 10.0f},   {50.0f, 50.0f, 50.0f, 0.0f},    {50.0f, 50.0f, 1000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ulo << ".." << c.uhi << " at " << c.value);
        MeterModel model;
        MeterConfig p;
        p.ULO = c.ulo;
        p.UHI = c.uhi;
        model.setParameters(p);
        EXPECT_FLOAT_EQ(measureValue(model, c.value).OutputVoltage, c.volts);
    }
}

TEST(MeterModelTest, BarIsPercentOfRangeAndZeroWithoutRange) {
    MeterModel model;
    MeterConfig p;
    p.trA = 200;
    model.setParameters(p);
    EXPECT_FLOAT_EQ(measureValue(model, 50.0f).BarValue, 25.0f);
    // A range of 0 can be set this way, whereas a save command with a range below 1 leaves the old
    // one in place. The bar must then be 0 rather than the result of a division by zero; had the
    // old range of 200 survived, it would read 25.
    p.trA = 0;
    model.setParameters(p);
    EXPECT_FLOAT_EQ(measureValue(model, 50.0f).BarValue, 0.0f);
}

TEST(MeterModelTest, ConfigurationAfterFactoryResetIsExact) {
    MeterModel model;
    // Several fields are moved off their factory values first, so that a reset which did nothing
    // would be noticed.
    MeterConfig changed;
    changed.LED = 9;
    changed.P1 = -7.0f;
    changed.trA = 5;
    changed.RS2 = 42;
    model.setParameters(changed);

    EXPECT_EQ(model.handleCommand(Bytes{CmdFactoryReset}), std::vector<Bytes>{acknowledgement(CmdFactoryReset)});

    Bytes expected = {
        0x1E, 160,  5,    1,    1, 0,
        2,    10,   0,    0,    0, 0,  // code, firmware, LED, BEP, RS2, RS1, DP, FILT, MODE, -, rAtE, UnIt
        0x00, 0x00, 0x00, 0x00,        // oFFs 0
        0x00, 0x00, 0x00, 0x40,        // tSE 2.0
        0xE8, 0x03, 0x00, 0x00,        // trA 1000
        0x00, 0x00, 0xFA, 0x43,        // P1 500
        0x00, 0x00, 0x48, 0x44,        // P2 800
        0x00, 0x00, 0x20, 0x41,        // P3H 10
        0x00, 0x00, 0x00, 0x00,        // ULO 0
        0x00, 0x00, 0x7A, 0x44,        // UHI 1000
    };
    // The listed fields take 12 + 8 * 4 = 44 bytes; the rest of the message is zero.
    expected.resize(MeterModel::MessageLength, 0);
    EXPECT_EQ(model.configurationMessage(), expected);
    EXPECT_EQ(model.handleCommand(Bytes{CmdReadConfig}), std::vector<Bytes>{expected});
}

TEST(MeterModelTest, FactoryResetKeepsTheFirmware) {
    MeterModel model;
    MeterConfig p;
    p.firmware = 150;
    p.DP = 4;
    model.setParameters(p);
    (void)model.handleCommand(Bytes{CmdFactoryReset});
    // A default MeterConfig equals the factory settings, so setting just the firmware describes
    // the full expected state, with DP back from 4 to its default.
    MeterConfig expected;
    expected.firmware = 150;
    EXPECT_EQ(model.parameters(), expected);
}

// This and the three builders below begin with factory settings and set only what one save command
// carries. Comparing whole configurations therefore also catches a command that touches a field
// outside its group.
MeterConfig withRelays(float p1, float p2, float p3h, std::uint8_t mode) {
    MeterConfig p;
    p.P1 = p1;
    p.P2 = p2;
    p.P3H = p3h;
    p.MODE = mode;
    return p;
}

MeterConfig withMeasure(std::uint8_t filt, std::uint8_t dp, std::uint8_t rate, std::uint8_t unit, float offs, float tse,
                        std::int32_t tra) {
    MeterConfig p;
    p.FILT = filt;
    p.DP = dp;
    p.rAtE = rate;
    p.UnIt = unit;
    p.oFFs = offs;
    p.tSE = tse;
    p.trA = tra;
    return p;
}

MeterConfig withRS485(std::uint8_t rs1, std::uint8_t rs2) {
    MeterConfig p;
    p.RS1 = rs1;
    p.RS2 = rs2;
    return p;
}

MeterConfig withOthers(std::uint8_t bep, std::uint8_t led, float ulo, float uhi) {
    MeterConfig p;
    p.BEP = bep;
    p.LED = led;
    p.ULO = ulo;
    p.UHI = uhi;
    return p;
}

struct SaveCase {
    std::string name;
    Bytes command;
    MeterConfig expected;  // starting from the factory settings
};

class MeterModelSaveTest : public ::testing::TestWithParam<SaveCase> {};

// The result is checked twice: in the stored parameters and again after a round trip through the
// configuration message, so a value stored correctly but written to the wrong offset still fails.
TEST_P(MeterModelSaveTest, AppliedAndReportedInTheNextConfiguration) {
    const SaveCase& c = GetParam();
    MeterModel model;
    const std::vector<Bytes> answers = model.handleCommand(c.command);
    // This save command is the one that gets no acknowledgement; its effect shows only in the
    // parameters.
    if (c.command[0] == CmdSaveOthers) {
        EXPECT_TRUE(answers.empty());
    } else {
        EXPECT_EQ(answers, std::vector<Bytes>{acknowledgement(c.command[0])});
    }
    EXPECT_EQ(model.parameters(), c.expected);
    EXPECT_EQ(fromConfiguration(model.configurationMessage()), c.expected);
}

// Each command pairs with the complete configuration expected afterwards. The range is cut to an
// integer, so 1000.9 is stored as 1000, while 0.5 lies below the minimum of 1 and leaves the 1000
// in place. Fields are judged one by one: with a NaN for P1 and 600 for P2, P1 stays at 500 and P2
// becomes 600. An address of 0 or 100 is refused, as 1 to 99 is the accepted span.
const SaveCase saveCases[] = {
    // Accepted values, including each field's limits.
    {"Relays", saveRelays(12.345f, -40.0f, 0.5f, 1), withRelays(12.345f, -40.0f, 0.5f, 1)},
    {"RelaysAtLimits", saveRelays(-99999.0f, 999999.0f, 0.0f, 0), withRelays(-99999.0f, 999999.0f, 0.0f, 0)},
    {"Measure", saveMeasure(99, 4, 1, 5, -1.25f, 2.5f, 1000.9f), withMeasure(99, 4, 1, 5, -1.25f, 2.5f, 1000)},
    {"MeasureLowest", saveMeasure(0, 0, 0, 0, 0.0f, -99999.0f, 1.0f), withMeasure(0, 0, 0, 0, 0.0f, -99999.0f, 1)},
    {"MeasureRangeHighest", saveMeasure(10, 2, 0, 0, 0.0f, 2.0f, 999999.0f),
     withMeasure(10, 2, 0, 0, 0.0f, 2.0f, 999999)},
    {"RS485", saveRS485(4, 99), withRS485(4, 99)},
    {"RS485Lowest", saveRS485(0, 1), withRS485(0, 1)},
    {"Others", saveOthers(0, 9, -10.0f, 250.0f), withOthers(0, 9, -10.0f, 250.0f)},
    {"OthersLowest", saveOthers(1, 0, 0.0f, 0.0f), withOthers(1, 0, 0.0f, 0.0f)},
    // Out of range: the field keeps its value, the fields beside it are still taken.
    {"RelaysNaNKept", saveRelays(NaN, 600.0f, 10.0f, 0), withRelays(500.0f, 600.0f, 10.0f, 0)},
    {"RelaysBeyondLimitsKept", saveRelays(-100000.0f, 1000000.0f, -1.0f, 2), withRelays(500.0f, 800.0f, 10.0f, 0)},
    {"RelaysModeFFKept", saveRelays(1.0f, 2.0f, Infinity, 0xFF), withRelays(1.0f, 2.0f, 10.0f, 0)},
    {"MeasureIndexesFFKept", saveMeasure(0xFF, 0xFF, 0xFF, 0xFF, 3.0f, 1.5f, 20.0f),
     withMeasure(10, 2, 0, 0, 3.0f, 1.5f, 20)},
    {"MeasureAboveBoundsKept", saveMeasure(100, 5, 2, 6, -Infinity, NaN, 0.5f),
     withMeasure(10, 2, 0, 0, 0.0f, 2.0f, 1000)},
    {"MeasureRangeTooLargeKept", saveMeasure(10, 2, 0, 0, 0.0f, 2.0f, 1e9f),
     withMeasure(10, 2, 0, 0, 0.0f, 2.0f, 1000)},
    {"MeasureRangeNaNKept", saveMeasure(10, 2, 0, 0, 0.0f, 2.0f, NaN), withMeasure(10, 2, 0, 0, 0.0f, 2.0f, 1000)},
    {"RS485AddressZeroKept", saveRS485(2, 0), withRS485(2, 1)},
    {"RS485AddressAbove99Kept", saveRS485(5, 100), withRS485(0, 1)},
    {"RS485IndexFFKept", saveRS485(0xFF, 0xFF), withRS485(0, 1)},
    {"OthersOutOfRangeKept", saveOthers(2, 10, NaN, Infinity), withOthers(1, 5, 0.0f, 1000.0f)},
    {"OthersLedFFKept", saveOthers(0, 0xFF, 1.0f, 2.0f), withOthers(0, 5, 1.0f, 2.0f)},
};

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Commands, MeterModelSaveTest, ::testing::ValuesIn(saveCases),
                         [](const auto& info) { return info.param.name; });

TEST(MeterModelTest, AnswersByCode) {
    struct Case {
        Bytes command;
        std::vector<Bytes> answers;
    };
    // Supplies the expected configuration answer. Each case below runs on its own new model, which
    // must report the same factory settings.
    MeterModel factory;
    const Case cases[] = {
        {{CmdReadConfig}, {factory.configurationMessage()}},
        {saveRelays(500.0f, 800.0f, 10.0f, 0), {acknowledgement(CmdSaveRelays)}},
        {saveMeasure(10, 2, 0, 0, 0.0f, 2.0f, 1000.0f), {acknowledgement(CmdSaveMeasure)}},
        {saveRS485(0, 1), {acknowledgement(CmdSaveRS485)}},
        {saveOthers(1, 5, 0.0f, 1000.0f), {}},
        {{CmdResetMinMax}, {acknowledgement(CmdResetMinMax)}},
        {{CmdFactoryReset}, {acknowledgement(CmdFactoryReset)}},
        // Bytes behind a command are ignored: the program sends whole reports.
        {Bytes(64, CmdResetMinMax), {acknowledgement(CmdResetMinMax)}},
        {{MsgMeasurement}, {}},
        {{0x00}, {}},
        {{0xFF, 1, 2, 3}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.command));
        MeterModel model;
        EXPECT_EQ(model.handleCommand(c.command), c.answers);
    }
}

TEST(MeterModelTest, ShortCommandsAnswerNothingAndChangeNothing) {
    // Each command is one byte short and carries values that differ from the factory settings, so
    // a partial application would show. For the measure command the missing byte is mere padding,
    // yet the command must still be refused as a whole.
    Bytes relays = saveRelays(1.0f, 2.0f, 3.0f, 1);
    relays.pop_back();
    Bytes measure = saveMeasure(1, 1, 1, 1, 1.0f, 1.0f, 5.0f);
    measure.pop_back();
    Bytes others = saveOthers(0, 1, 1.0f, 2.0f);
    others.pop_back();
    for (const Bytes& command : {relays, measure, Bytes{CmdSaveRS485, 2}, others}) {
        SCOPED_TRACE(::testing::PrintToString(command));
        MeterModel model;
        EXPECT_TRUE(model.handleCommand(command).empty());
        EXPECT_EQ(model.parameters(), MeterConfig{});
    }
}

TEST(MeterModel, PullsProfile) {
    // The shape of a pull: rest, a ramp of 1 s to the peak, 0.2 s at it, down within 0.1 s, rest.
    const double peak = MeterModel::pullPeak(4);
    const double start = 4 * MeterModel::PullPeriodSeconds;
    const std::pair<double, double> shape[] = {{0.0, 0.0},   {0.49, 0.0},        {1.0, peak * 0.5}, {1.5, peak},
                                               {1.69, peak}, {1.75, peak * 0.5}, {1.8, 0.0},        {2.99, 0.0}};
    for (const auto& [t, force] : shape) {
        // A tolerance is needed because adding the start time rounds t slightly, and on the steep
        // falling edge even a tiny time error shifts the force.
        EXPECT_NEAR(MeterModel::forceAt(start + t, ForceProfile::Pulls), force, 1e-6) << t;
    }
    // Every third sample breaks at the top of the rise: from the peak to nothing within 20 ms, and the rest.
    for (long long k = 0; k < 12; ++k) {
        EXPECT_EQ(MeterModel::pullBreaks(k), k % 3 == 2) << k;
    }
    const double broken = MeterModel::pullPeak(5);
    const double breakStart = 5 * MeterModel::PullPeriodSeconds;
    // At 1.51 s half of the 20 ms fall has passed, so half the peak is left; at 1.69 s, where an
    // unbroken pull still holds its peak, the force is already zero.
    const std::pair<double, double> breaking[] = {{0.49, 0.0}, {1.0, broken * 0.5}, {1.5, broken}, {1.51, broken * 0.5},
                                                  {1.52, 0.0}, {1.69, 0.0},         {2.99, 0.0}};
    for (const auto& [t, force] : breaking) {
        EXPECT_NEAR(MeterModel::forceAt(breakStart + t, ForceProfile::Pulls), force, 1e-6) << t;
    }
    // The default profile stays the cycle.
    EXPECT_DOUBLE_EQ(MeterModel::forceAt(7.0, ForceProfile::Cycle), MeterModel::forceAt(7.0));

    // The same peaks at every start; every 10th outside 900..1100, the others inside, around 1000 with s 30.
    EXPECT_DOUBLE_EQ(MeterModel::pullPeak(123), MeterModel::pullPeak(123));
    double sum = 0.0;
    double squares = 0.0;
    int inside = 0;
    for (long long k = 0; k < 10'000; ++k) {
        const double p = MeterModel::pullPeak(k);
        const bool out = p < 900.0 || p > 1100.0;
        // The outliers sit at fixed positions, 9, 19, 29 and so on, so the check is exact for each
        // pull and not just a matter of proportion.
        EXPECT_EQ(out, k % 10 == 9) << k << ": " << p;
        if (!out) {
            sum += p;
            squares += p * p;
            ++inside;
        }
    }
    // Only the pulls inside the band count. The deviation comes from the mean of the squares minus
    // the square of the mean, which needs just the running sums; the outliers would widen it well
    // beyond 30.
    const double mean = sum / inside;
    const double sd = std::sqrt(squares / inside - mean * mean);
    EXPECT_NEAR(mean, 1000.0, 2.0);
    EXPECT_NEAR(sd, 30.0, 2.0);
    // Outliers occur on both sides: the first is too high, the second too low.
    EXPECT_GT(MeterModel::pullPeak(9), 1100.0);
    EXPECT_LT(MeterModel::pullPeak(19), 900.0);
}

}  // namespace
}  // namespace tz::device
