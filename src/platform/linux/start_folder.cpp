/*
 * Leaves the current folder as the program found it.
 */
#include "platform/start_folder.h"

namespace tz::platform {

void StartInDocumentsWhenFolderIsReadOnly() {}

}  // namespace tz::platform
