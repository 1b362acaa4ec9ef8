#pragma once

#include "automation/export.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

namespace automation {

// The modal questions of the program and its controls: message boxes, the folder dialog and
// the colour dialog. The program uses Qt's; tests put their own in place to answer them.
class AUTOMATION_API Dialogs {
public:
    enum class Buttons { Ok, YesNo, YesNoCancel };
    enum class Icon { None, Critical, Information, Question, Warning };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~Dialogs();
    virtual Answer message(QWidget* owner, const QString& text, const QString& title,
                           Buttons buttons, Icon icon) = 0;
    // As message(), with `defaultAnswer` the button that Enter presses, for a question whose
    // careless answer would cost the user something. Unless overridden, as above.
    virtual Answer messageWithDefault(QWidget* owner, const QString& text, const QString& title, Buttons buttons,
                                      Icon icon, Answer defaultAnswer);
    // The chosen folder's path, or an empty string when the user cancels. The dialog opens in
    // `startFolder`.
    virtual QString browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
    // The chosen colour, or nothing when the user cancels.
    virtual std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) = 0;
    // The path of a file to read (`save` false) or to write, among those `filter` shows ("名称
    // (*.json)"); an empty string when the user cancels. Qt's file dialog unless overridden.
    virtual QString chooseFile(QWidget* owner, const QString& title, const QString& filter, bool save);
};

// The process's dialogs: Qt's, unless a test has put others in place.
AUTOMATION_API Dialogs& dialogs();
// Puts `replacement` in place (nullptr stands for Qt's) and returns the one it replaces, so
// that whoever put it in place can put the earlier one back; the caller keeps ownership.
AUTOMATION_API Dialogs* setDialogs(Dialogs* replacement);

}  // namespace automation
