#pragma once

#include "automation/value.h"

#include <QString>

namespace texmill {

class frmMain;

// Makes the connection to the imaging engine at start-up, checks that its automation classes
// are fully registered, and where they are not, has the registration repaired: the user names
// the engine's folder, the program writes register.reg from registerinfo.inf, hands it to the
// registry editor and ends, to be started again on a repaired registration.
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
    void message(const QString& text);

    frmMain& window_;
    automation::Value application_;
};

}  // namespace texmill
