/*
 * Gives an error's message its closing full stop.
 */
#include "app/window/error_box.h"

namespace tz::app {

QString ErrorBoxText(const QString& message) {
    // 'e' (101) sorts after '.' (46), '!' (33) does not.
    if (!message.isEmpty() && message.back() > QChar(u'.')) {
        return message + u'.';
    }
    return message;
}

}  // namespace tz::app
