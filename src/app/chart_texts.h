#pragma once

#include "lang/message_texts.h"

#include <span>

namespace tz::app {

// The texts of the Chart page in both languages, looked up by key.
[[nodiscard]] std::span<const lang::MessageText> ChartTexts();

}  // namespace tz::app
