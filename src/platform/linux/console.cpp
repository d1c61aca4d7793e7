#include "platform/console.h"

namespace tz::platform {

void UseUtf8Console() {}

}  // namespace tz::platform
