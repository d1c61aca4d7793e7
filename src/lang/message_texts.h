#pragma once

#include <span>
#include <string_view>

namespace tz::lang {

// One message text: its key and its text in each language (language 1 Polish, language 2 English).
struct MessageText {
    std::string_view key;
    std::string_view polish;
    std::string_view english;
};

// The texts the program looks up by key for status texts and message boxes.
[[nodiscard]] std::span<const MessageText> MessageTexts();

}  // namespace tz::lang
