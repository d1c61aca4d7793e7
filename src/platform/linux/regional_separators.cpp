/*
 * Takes both separators from Qt's system locale and converts them to UTF-8.
 */
#include "platform/regional_separators.h"

#include <QLocale>

namespace tz::platform {

Separators UserSeparators() {
    const QLocale locale = QLocale::system();
    return Separators{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

}  // namespace tz::platform
