#pragma once

// PageValues, what the Settings page holds, which the configuration message fills and the save commands
// read.

#include "device/parameter_table.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tz::config {

// The parameters' table and values live with the meter's protocol, which the simulated meter speaks too.
using device::FindParameter;
using device::Holder;
using device::Info;
using device::IsNumberBox;
using device::MeterConfig;
using device::NumberText;
using device::Parameter;
using device::ParameterCount;
using device::ParameterInfo;
using device::Parameters;
using device::SaveGroup;

// What the Settings page holds: the texts of the number boxes, the selected item of each list (-1 when no
// item is selected) and the check box. The controls are the record; the window reads them into this to
// save, and a configuration message is applied to it. Defaults are the page before the first message.
struct PageValues {
    std::string P1 = "0";
    std::string P2 = "0";
    std::string P3H = "0";
    int MODE = 0;
    std::string oFFs = "0";
    int UnIt = 0;
    int rAtE = 0;
    int FILT = 0;
    std::string trA;
    std::string tSE;
    int DP = 0;
    int RS1 = 0;
    int RS2 = 0;  // the item, that is the address less one
    std::string ULO;
    std::string UHI;
    bool BEP = false;
    int LED = 0;

    friend bool operator==(const PageValues&, const PageValues&) = default;
};

// The text of a number box; p must be one (P1, P2, P3H, oFFs, trA, tSE, ULO, UHI).
[[nodiscard]] std::string& BoxText(PageValues& page, Parameter p);
[[nodiscard]] const std::string& BoxText(const PageValues& page, Parameter p);
// The selected item of a list; p must be one (MODE, UnIt, rAtE, FILT, DP, RS1, RS2, LED).
[[nodiscard]] int& ListIndex(PageValues& page, Parameter p);
[[nodiscard]] int ListIndex(const PageValues& page, Parameter p);

}  // namespace tz::config
