/*
 * Leads from a parameter to the PageValues member that holds it, so that callers can loop over
 * parameters instead of naming each control. BoxText and ListIndex look the member up in one
 * table, built on first use and not changed afterwards. The check box has no entry there; callers
 * use its member directly.
 */
#include "config/parameters.h"

#include <algorithm>
#include <stdexcept>

namespace tz::config {

namespace {

// Where each parameter stands in PageValues, in the order of the table.
struct PageField {
    // At most one of the two is set; both null means neither a number box nor a list.
    std::string PageValues::*text = nullptr;
    int PageValues::*index = nullptr;
};
const std::array<PageField, ParameterCount>& PageFields() {
    // A parameter without a line here keeps null pointers, and its lookup throws.
    static const std::array<PageField, ParameterCount> fields = [] {
        std::array<PageField, ParameterCount> f{};
        const auto at = [](Parameter p) { return static_cast<std::size_t>(p); };
        f[at(Parameter::P1)].text = &PageValues::P1;
        f[at(Parameter::P2)].text = &PageValues::P2;
        f[at(Parameter::P3H)].text = &PageValues::P3H;
        f[at(Parameter::oFFs)].text = &PageValues::oFFs;
        f[at(Parameter::trA)].text = &PageValues::trA;
        f[at(Parameter::tSE)].text = &PageValues::tSE;
        f[at(Parameter::ULO)].text = &PageValues::ULO;
        f[at(Parameter::UHI)].text = &PageValues::UHI;
        f[at(Parameter::MODE)].index = &PageValues::MODE;
        f[at(Parameter::UnIt)].index = &PageValues::UnIt;
        f[at(Parameter::rAtE)].index = &PageValues::rAtE;
        f[at(Parameter::FILT)].index = &PageValues::FILT;
        f[at(Parameter::DP)].index = &PageValues::DP;
        f[at(Parameter::RS1)].index = &PageValues::RS1;
        f[at(Parameter::RS2)].index = &PageValues::RS2;
        f[at(Parameter::LED)].index = &PageValues::LED;
        return f;
    }();
    return fields;
}

std::string PageValues::*TextField(Parameter p) {
    // A value beyond the table makes at() throw std::out_of_range, unlike the
    // std::invalid_argument for a parameter of the wrong kind.
    const auto field = PageFields().at(static_cast<std::size_t>(p)).text;
    if (!field) {
        throw std::invalid_argument("not a number box");
    }
    return field;
}

int PageValues::*IndexField(Parameter p) {
    const auto field = PageFields().at(static_cast<std::size_t>(p)).index;
    if (!field) {
        throw std::invalid_argument("not a list");
    }
    return field;
}

}  // namespace

// The reference points into the given page, so assigning through it changes that page.
std::string& BoxText(PageValues& page, Parameter p) {
    return page.*TextField(p);
}
const std::string& BoxText(const PageValues& page, Parameter p) {
    return page.*TextField(p);
}
int& ListIndex(PageValues& page, Parameter p) {
    return page.*IndexField(p);
}
int ListIndex(const PageValues& page, Parameter p) {
    return page.*IndexField(p);
}

}  // namespace tz::config
