#pragma once

class QCoreApplication;

namespace texmill {

// Installs Qt's own Simplified Chinese texts (standard buttons, dialogs), so that everything a
// user reads is Chinese. Must run before the first widget is made. A missing catalogue leaves
// Qt's English texts; that is no reason not to start.
void installChineseTranslations(QCoreApplication& application);

}  // namespace texmill
