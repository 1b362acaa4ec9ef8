#pragma once

#include "automation/value.h"

#include <QString>

#include <optional>

namespace texmill {

class frmMain;

// Makes the connection to the imaging engine at start-up, checks that its automation classes
// are fully registered, and where they are not, has the registration repaired: the user names
// the engine's folder, the program writes register.reg from registerinfo.inf, hands it to the
// registry editor and ends, to be started again on a repaired registration. A repair that the
// user cancels, or that cannot be carried out, ends the program as a failed connection does,
// with the reason in the log.
class PhotoshopSupport {
public:
    explicit PhotoshopSupport(frmMain& window);

    // The engine's application object "Photoshop.Application". Returns only when connected;
    // every other outcome ends the program (frmMain::endProgramNow), after which it returns
    // Empty.
    automation::Value CreatePhotoshopRef();
    // True when "Photoshop.PNGSaveOptions" can be created, which the engine's registration
    // gives only when it is complete; the log's newest line then says the check passed.
    bool TestPhotoshop();

private:
    void repairRegistration();
    // The engine's folder as the user names it, asked again while the folder holds no engine
    // library; nothing when the user cancels.
    std::optional<QString> askForEngineFolder();
    // The failure's ending: `reason` and the failure line logged, the failure box, the end.
    void endAfterFailure(const QString& reason);
    void log(const QString& line);
    void message(const QString& text);

    frmMain& window_;
    automation::Value application_;
};

}  // namespace texmill
