#include "config/parameters.h"

#include <algorithm>
#include <stdexcept>

namespace tz::config {

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

template <typename Page, typename Text>
Text& BoxTextOf(Page& page, Parameter p) {
    switch (p) {
        case Parameter::P1:
            return page.P1;
        case Parameter::P2:
            return page.P2;
        case Parameter::P3H:
            return page.P3H;
        case Parameter::oFFs:
            return page.oFFs;
        case Parameter::trA:
            return page.trA;
        case Parameter::tSE:
            return page.tSE;
        case Parameter::ULO:
            return page.ULO;
        case Parameter::UHI:
            return page.UHI;
        default:
            throw std::invalid_argument("not a number box");
    }
}

template <typename Page, typename Index>
Index& ListIndexOf(Page& page, Parameter p) {
    switch (p) {
        case Parameter::MODE:
            return page.MODE;
        case Parameter::UnIt:
            return page.UnIt;
        case Parameter::rAtE:
            return page.rAtE;
        case Parameter::FILT:
            return page.FILT;
        case Parameter::DP:
            return page.DP;
        case Parameter::RS1:
            return page.RS1;
        case Parameter::RS2:
            return page.RS2;
        case Parameter::LED:
            return page.LED;
        default:
            throw std::invalid_argument("not a list");
    }
}

}  // namespace

const ParameterInfo& Info(Parameter p) {
    const auto it = std::find_if(Parameters.begin(), Parameters.end(),
                                 [p](const ParameterInfo& info) { return info.id == p; });
    if (it == Parameters.end()) {
        throw std::invalid_argument("unknown parameter");
    }
    return *it;
}

std::optional<Parameter> FindParameter(std::string_view mnemonic) {
    for (const ParameterInfo& info : Parameters) {
        if (SameLetters(info.mnemonic, mnemonic)) {
            return info.id;
        }
    }
    return std::nullopt;
}

bool IsNumberBox(Parameter p) {
    const Holder h = Info(p).holder;
    return h == Holder::NumberBox || h == Holder::WholeNumberBox;
}

std::string& BoxText(PageValues& page, Parameter p) {
    return BoxTextOf<PageValues, std::string>(page, p);
}
const std::string& BoxText(const PageValues& page, Parameter p) {
    return BoxTextOf<const PageValues, const std::string>(page, p);
}
int& ListIndex(PageValues& page, Parameter p) {
    return ListIndexOf<PageValues, int>(page, p);
}
int ListIndex(const PageValues& page, Parameter p) {
    return ListIndexOf<const PageValues, const int>(page, p);
}

}  // namespace tz::config
