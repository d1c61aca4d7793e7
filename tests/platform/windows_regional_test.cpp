// The separators come from the user's regional settings (Control Panel, "Region", "Additional
// settings").
#include "platform/regional_separators.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace tz::platform {
namespace {

// What the user set, as Control Panel sets it: through SetLocaleInfo, which also tells the running
// processes (a plain registry write would reach them only at their next start).
std::wstring Setting(LCTYPE item) {
    wchar_t value[8] = {};
    const int length = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, item, value, 8);
    return std::wstring(value, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
}

void SetSetting(LCTYPE item, const std::wstring& value) {
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, item, value.c_str()));
}

// A user who keeps English texts but writes numbers the Polish way, and the other way round: the
// separators follow the regional settings, whatever the language.
TEST(RegionalSeparators, FollowTheUsersRegionalSettings) {
    const std::wstring decimal = Setting(LOCALE_SDECIMAL);
    const std::wstring thousands = Setting(LOCALE_STHOUSAND);
    struct Case {
        std::wstring decimal, thousands;
        Separators expected;
    };
    const Case cases[] = {
        {L",", L"\u00A0", {",", "\xC2\xA0"}},
        {L".", L",", {".", ","}},
        {L"\u066B", L"'", {"\xD9\xAB", "'"}},  // the Arabic decimal separator, a Swiss apostrophe
    };
    for (const Case& c : cases) {
        SetSetting(LOCALE_SDECIMAL, c.decimal);
        SetSetting(LOCALE_STHOUSAND, c.thousands);
        const Separators read = UserSeparators();
        EXPECT_EQ(read.decimal, c.expected.decimal);
        EXPECT_EQ(read.thousands, c.expected.thousands);
    }
    SetSetting(LOCALE_SDECIMAL, decimal);
    SetSetting(LOCALE_STHOUSAND, thousands);
}

}  // namespace
}  // namespace tz::platform
