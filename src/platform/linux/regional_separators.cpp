#include "platform/regional_separators.h"

#include <QLocale>

namespace tz::platform {

numtext::Separators UserSeparators() {
    const QLocale locale = QLocale::system();
    return numtext::Separators{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

}  // namespace tz::platform
