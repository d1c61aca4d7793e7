#include "platform/regional_separators.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace tz::platform {

namespace {

// One of the user's regional settings; `fallback` when Windows gives none.
std::string RegionalSetting(LCTYPE item, const char* fallback) {
    wchar_t value[8] = {};  // Windows allows at most four characters and the terminator
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, value, static_cast<int>(std::size(value)));
    return length > 1 ? Utf8Text(std::wstring_view(value, static_cast<std::size_t>(length - 1))) : fallback;
}

}  // namespace

Separators UserSeparators() {
    return Separators{RegionalSetting(LOCALE_SDECIMAL, "."), RegionalSetting(LOCALE_STHOUSAND, ",")};
}

}  // namespace tz::platform
