/*
 * Shows the program's modal dialogs through Qt, behind the Dialogs interface so that another
 * implementation can stand in. dialogs() hands out the replacement set through setDialogs when
 * there is one, and otherwise a QtDialogs built on first use. Message boxes of both kinds go
 * through ask, which maps the interface's icons, buttons and default answer onto a QMessageBox,
 * and its result back to an Answer.
 */
#include "automation/widgets/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace automation {

namespace {

class QtDialogs final : public Dialogs {
public:
    Answer message(QWidget* owner, const QString& text, const QString& title, Buttons buttons,
                   Icon icon) override
    {
        return ask(owner, text, title, buttons, icon, std::nullopt);
    }

    Answer messageWithDefault(QWidget* owner, const QString& text, const QString& title, Buttons buttons, Icon icon,
                              Answer defaultAnswer) override
    {
        return ask(owner, text, title, buttons, icon, defaultAnswer);
    }

    Answer ask(QWidget* owner, const QString& text, const QString& title, Buttons buttons, Icon icon,
               std::optional<Answer> defaultAnswer)
    {
        QMessageBox box(owner);
        box.setWindowTitle(title);
        box.setText(text);
        switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        }
        switch (buttons) {
        case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Escape on a three-button box counts as Cancel.
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        }
        if (defaultAnswer) {
            switch (*defaultAnswer) {
            case Answer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
            case Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
            case Answer::No: box.setDefaultButton(QMessageBox::No); break;
            case Answer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
            }
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Ok: return Answer::Ok;
        // Any other result, such as a box closed without pressing a button, reads as No for a
        // Yes/No box and as Cancel otherwise.
        default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
        }
    }

    QString browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) override
    {
        // Cancelling gives an empty string.
        return QFileDialog::getExistingDirectory(owner, title, startFolder,
                                                 QFileDialog::ShowDirsOnly);
    }

    std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) override
    {
        const QColor chosen = QColorDialog::getColor(initial, owner);
        // QColorDialog returns an invalid colour when cancelled; that becomes no answer.
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    }
};

Dialogs* replacement = nullptr;

}  // namespace

Dialogs::~Dialogs() = default;

// The default answer is dropped here, so an implementation that overrides only message still
// serves callers that pass one.
Dialogs::Answer Dialogs::messageWithDefault(QWidget* owner, const QString& text, const QString& title,
                                            Buttons buttons, Icon icon, Answer)
{
    return message(owner, text, title, buttons, icon);
}

QString Dialogs::chooseFile(QWidget* owner, const QString& title, const QString& filter, bool save)
{
    // No start folder is passed; save chooses between the save and the open dialog.
    return save ? QFileDialog::getSaveFileName(owner, title, QString(), filter)
                : QFileDialog::getOpenFileName(owner, title, QString(), filter);
}

Dialogs& dialogs()
{
    static QtDialogs qt;
    return replacement ? *replacement : qt;
}

// Returns the previous replacement so a caller can put it back; passing nullptr returns dialogs()
// to the Qt implementation.
Dialogs* setDialogs(Dialogs* dialogs) { return std::exchange(replacement, dialogs); }

}  // namespace automation
