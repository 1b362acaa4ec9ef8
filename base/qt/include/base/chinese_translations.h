#pragma once

class QCoreApplication;

namespace base {

// Loads Qt's own Simplified Chinese texts (standard buttons, dialogs, command-line parser
// messages), so that every text a user reads is Chinese, Qt's included.
void installChineseTranslations(QCoreApplication& application);

}  // namespace base
