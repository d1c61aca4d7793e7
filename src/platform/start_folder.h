#pragma once

namespace tz::platform {

// Relative file names the user types (the log, the runs file) are taken in the current folder. A
// Windows program started from the Start menu starts in its install folder, which the user cannot write:
// it then starts in the user's Documents folder instead. Linux desktops start programs in the home folder
// already; nothing changes there.
void StartInDocumentsWhenFolderIsReadOnly();

}  // namespace tz::platform
