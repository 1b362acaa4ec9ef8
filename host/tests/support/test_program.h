#pragma once

#include "shell/frm_main.h"

#include "automation/widgets/dialogs.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Texts in failure messages as a person reads them, not as UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace texmill::testing {

// Answers the program's questions in place of a person: every message box is recorded; one
// with OK alone is answered OK, a question (Yes/No, Yes/No/Cancel) takes the next prepared
// answer, and an unprepared question fails the test. Every folder dialog takes the next
// prepared answer ("" = cancelled), every colour dialog and file dialog likewise (none or "" =
// cancelled).
// While it lives it answers in place of the dialogs that were there before; then those answer
// again, so that one test program inside another leaves the outer one's answers in place.
class AnsweringDialogs final : public automation::Dialogs {
public:
    struct Message {
        QString text;
        QString title;
        Buttons buttons;
        Icon icon;
        std::optional<Answer> defaultAnswer;  // the button Enter presses, when the program chose one
    };

    AnsweringDialogs() : previous_(automation::setDialogs(this)) {}
    ~AnsweringDialogs() override { automation::setDialogs(previous_); }
    AnsweringDialogs(const AnsweringDialogs&) = delete;
    AnsweringDialogs& operator=(const AnsweringDialogs&) = delete;

    Answer message(QWidget*, const QString& text, const QString& title, Buttons buttons, Icon icon) override
    {
        messages.push_back({text, title, buttons, icon, std::nullopt});
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        if (answers.empty()) {
            ADD_FAILURE() << "an unexpected question: " << text.toStdString();
            return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    Answer messageWithDefault(QWidget* owner, const QString& text, const QString& title, Buttons buttons, Icon icon,
                              Answer defaultAnswer) override
    {
        const Answer answer = message(owner, text, title, buttons, icon);
        messages.back().defaultAnswer = defaultAnswer;
        return answer;
    }
    QString browseForFolder(QWidget*, const QString& title, const QString& startFolder) override
    {
        folderTitles.append(title);
        folderStarts.append(startFolder);
        if (folderAnswers.empty())
            return {};
        const QString answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }
    QString chooseFile(QWidget*, const QString& title, const QString&, bool save) override
    {
        fileTitles.append(title);
        fileSaves.push_back(save);
        if (fileAnswers.empty())
            return {};
        const QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override
    {
        if (colourAnswers.empty())
            return std::nullopt;
        const QColor answer = colourAnswers.front();
        colourAnswers.pop_front();
        return answer;
    }

    std::vector<Message> messages;
    QStringList folderTitles;
    QStringList folderStarts;  // where each folder dialog opened
    std::deque<QString> folderAnswers;
    std::deque<Answer> answers;
    std::deque<QColor> colourAnswers;
    QStringList fileTitles;
    std::vector<bool> fileSaves;      // for each file dialog: to write (true) or to read
    std::deque<QString> fileAnswers;  // "" = cancelled

private:
    automation::Dialogs* previous_;
};

// The engine's class names, registered in the test's own registry for the fake engine.
inline const std::string ApplicationClass = "Photoshop.Application";
inline const std::string PngSaveOptionsClass = "Photoshop.PNGSaveOptions";

// A program folder of its own (logos, no log yet), a registry of its own, dialogs that answer
// and an environment that records how the program ends instead of ending the test. While it
// lives, its registry is the process's (TEXMILL_REGISTRY), and so is its configuration folder
// (XDG_CONFIG_HOME, where the last session is kept); then the earlier ones are again.
class TestProgram {
public:
    TestProgram();
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path logPath() const { return (stateFolder.empty() ? folder_ : stateFolder) / "log.log"; }
    std::filesystem::path registryPath() const { return registry_; }

    // Registers the fake engine under the given class names; the rest stay unregistered.
    static void registerEngineClasses(const std::vector<std::string>& classNames);

    // A window on this program folder, not yet loaded, with `scanPlugins` as its plug-in scan.
    std::unique_ptr<frmMain> makeWindow(std::function<void(frmMain&)> scanPlugins = {});
    // A window loaded against a healthy engine, shown as the program shows it.
    std::unique_ptr<frmMain> startWindow();

    // The lines of log.log, split at CR LF; a bare LF fails the test.
    std::vector<std::string> logLines() const;

    AnsweringDialogs dialogs;
    std::vector<int> exitCodes;  // every ending of the program, in order
    std::vector<std::filesystem::path> scriptsHandedOver;
    // Set, the registry editor cannot be started: handing a script over raises its error.
    bool registryEditorMissing = false;
    // Set, the window keeps its state and previews there, as an installed program does.
    std::filesystem::path stateFolder;
    std::filesystem::path previewFolder;

private:
    QTemporaryDir directory_;
    std::filesystem::path folder_;
    std::filesystem::path registry_;
    std::optional<std::string> previousRegistry_;
    std::optional<std::string> previousConfig_;
};

// Writes `bytes` to `file`, creating its folder.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

}  // namespace texmill::testing
