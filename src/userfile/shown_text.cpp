/*
 * Makes text fit for a terminal by walking it one UTF-8 character at a time. Utf8Length checks the
 * character at the front, and ShownText then copies it or hands its bytes to AppendEscape. Each
 * step removes what it handled and counts as one character towards the limit, however long its
 * escape is.
 */
#include "userfile/shown_text.h"

#include <array>
#include <cstdio>

namespace tz::userfile {

namespace {

// The length of the UTF-8 character at the start of `text`; 0 when it does not start with one.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so the text must not be empty; the loop in ShownText sees to
    // that.
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned lowestSecond = 0x80;
    unsigned highestSecond = 0xBF;
    if (first < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only start overlong forms,
    // so all of these end in 0.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        lowestSecond = first == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        highestSecond = first == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        lowestSecond = first == 0xF0 ? 0x90 : 0x80;
        highestSecond = first == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a character cut off at the end of the text is never read past.
    if (text.size() < length || byte(1) < lowestSecond || byte(1) > highestSecond) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void AppendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case 0x1B:
            out += "\\e";
            return;
        default:
            break;
    }
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
    out += hex.data();
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t characters = 0;
    while (!text.empty()) {
        // Tested only while text remains, so exactly `limit` characters get no "...".
        if (characters == limit) {
            out += "...";
            break;
        }
        const auto first = static_cast<unsigned char>(text.front());
        std::size_t length = Utf8Length(text);
        // C1 controls (U+0080 to U+009F) act on many terminals as ESC sequences do.
        const bool c1 = length == 2 && first == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (length == 0 || first < 0x20 || first == 0x7F || c1) {
            // Both bytes are escaped but count as one character: U+009B becomes \xC2\x9B.
            if (c1) {
                AppendEscape(out, static_cast<unsigned char>(text[0]));
                AppendEscape(out, static_cast<unsigned char>(text[1]));
            } else {
                AppendEscape(out, first);
                // A bad byte is taken alone and the next one tried afresh, so the loop always
                // advances: E2 82 41 gives \xE2\x82A.
                length = 1;
            }
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
        ++characters;
    }
    return out;
}

}  // namespace tz::userfile
