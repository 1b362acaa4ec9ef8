#pragma once

#include <QString>

namespace texmill {

class frmMain;

// The last session: the folders, the chain with its values and the window's place and size,
// kept in the user's configuration folder when the window closes and brought back at the next
// start. Nothing here may stop the program: what cannot be kept or brought back is logged and
// left out.
namespace Session {

// The file the session is kept in.
QString filePath();

void save(frmMain& window);
// After start-up: a folder that has gone or a plug-in no longer installed is logged and skipped.
void restore(frmMain& window);

}  // namespace Session

}  // namespace texmill
