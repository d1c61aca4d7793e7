/*
 * Checks that configuration text and meter settings turn into each other without loss. Values go
 * out through FileValueText or WriteConfigFile, come back through ParseConfigFile, and are
 * compared per parameter with SameValue. A last test covers settings that CheckValue must refuse.
 */
#include "cli/config_file.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tz::cli {
namespace {

using config::Parameter;

// Whatever single the meter holds, the file's text reads back as the very same single.
TEST(ConfigFile, NumbersGoThroughTheFileUnchanged) {
    // 0.1f and 2.0f / 3.0f have no exact short decimal form, so text with too few digits would
    // read back as a neighbouring float.
    for (const float value : {0.1f, 1e-5f, 123456.7f, -99999.0f, 999999.0f, -0.0f, 2.0f / 3.0f, 0.0f}) {
        config::MeterConfig meter;
        meter.tSE = value;
        const std::string text = FileValueText(meter, Parameter::tSE);
        const ParsedConfigFile parsed = ParseConfigFile("tSE=" + text + "\n");
        // The streamed message is evaluated only on failure, so front() is never called on an
        // empty list.
        ASSERT_TRUE(parsed.problems.empty()) << text << ": " << parsed.problems.front().message;
        EXPECT_TRUE(SameValue(parsed.file.values, meter, Parameter::tSE)) << value << " written as " << text;
    }
}

TEST(ConfigFile, ASavedFileLoadsAsItWasSaved) {
    config::MeterConfig meter;
    meter.P1 = 12.5f;
    meter.P2 = -3.25f;
    meter.P3H = 7;
    meter.MODE = 1;
    meter.oFFs = -0.125f;
    meter.UnIt = 5;
    meter.rAtE = 1;
    meter.FILT = 99;
    meter.trA = 999999;
    meter.tSE = 1.9876f;
    meter.DP = 4;
    meter.RS1 = 4;
    meter.RS2 = 99;
    meter.ULO = 1;
    meter.UHI = 500000;
    meter.BEP = 1;
    meter.LED = 9;
    const ParsedConfigFile parsed = ParseConfigFile(WriteConfigFile(meter, "1.6"));
    ASSERT_TRUE(parsed.problems.empty()) << parsed.problems.front().message;
    // Merge fills gaps from the defaults, so a parameter missing from the file could go unnoticed
    // below without this count.
    EXPECT_EQ(parsed.file.given.size(), config::ParameterCount);
    const config::MeterConfig loaded = Merge(config::MeterConfig{}, parsed.file);
    for (const auto& info : config::Parameters) {
        EXPECT_TRUE(SameValue(loaded, meter, info.id)) << info.mnemonic;
    }
}

TEST(ConfigFile, AValueTheMeterHoldsButThePageCannotWriteIsNamed) {
    config::MeterConfig meter;
    meter.P1 = 2e6f;
    meter.UnIt = 6;
    meter.trA = 0;
    // NaN compares false with every limit, so a plain below-or-above range test would let it pass.
    meter.tSE = std::nanf("");
    EXPECT_TRUE(CheckValue(meter, Parameter::P1));
    EXPECT_TRUE(CheckValue(meter, Parameter::UnIt));
    EXPECT_TRUE(CheckValue(meter, Parameter::trA));
    EXPECT_TRUE(CheckValue(meter, Parameter::tSE));
    EXPECT_FALSE(CheckValue(meter, Parameter::P2));
}

}  // namespace
}  // namespace tz::cli
