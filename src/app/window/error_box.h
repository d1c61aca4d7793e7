#pragma once

#include <QString>

namespace tz::app {

// The application title: text of the taskbar button and caption of every error box.
inline constexpr char ApplicationTitle[] = "TZ480K";
inline constexpr char ProgramVersion[] = "1.03";

// The text an error box shows for an error's message: a full stop is appended when the message is not
// empty and its last character sorts after the full stop (letters and digits do).
[[nodiscard]] QString ErrorBoxText(const QString& message);

}  // namespace tz::app
