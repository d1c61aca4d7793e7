#include "platform/windows/device_names.h"

#include <array>
#include <cwctype>
#include <string>

namespace tz::platform {

namespace {

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const wchar_t a = text[i] == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(text[i]));
        if (a != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsDeviceName(std::wstring_view path) {
    if (StartsWith(path, L"\\\\.\\") || StartsWith(path, L"\\\\?\\GLOBALROOT")) {
        return true;
    }
    const std::size_t separator = path.find_last_of(L"\\/:");
    std::wstring_view name = separator == std::wstring_view::npos ? path : path.substr(separator + 1);
    // "NUL.txt" and "nul .csv" are the device too: only what stands before the first dot counts, less
    // trailing blanks.
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') {
        name.remove_suffix(1);
    }
    std::wstring upper;
    for (const wchar_t c : name) {
        upper += static_cast<wchar_t>(std::towupper(c));
    }
    static constexpr std::array<std::wstring_view, 6> Plain = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const auto device : Plain) {
        if (upper == device) {
            return true;
        }
    }
    // COM1..COM9, LPT1..LPT9, and the superscript digits Windows also takes (COM¹, LPT²).
    if (upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT"))) {
        const wchar_t digit = upper[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

}  // namespace tz::platform
