// The widget tests' main: the real application object, with the translations the program
// loads, so that the windows under test are the program's own.
#include "base/chinese_translations.h"

#include "automation/testing/private_environment.h"
#include "automation/widgets/dialogs.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Below every test's own dialogs: a question that no test prepared an answer for fails at once,
// where Qt's real dialog would wait for a click until the test's time-out.
class NobodyToAnswer final : public automation::Dialogs {
public:
    Answer message(QWidget*, const QString& text, const QString&, Buttons buttons, Icon) override
    {
        ADD_FAILURE() << "a message box with nobody to answer it: " << text.toStdString();
        return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
    QString browseForFolder(QWidget*, const QString& title, const QString&) override
    {
        ADD_FAILURE() << "a folder dialog with nobody to answer it: " << title.toStdString();
        return {};
    }
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override
    {
        ADD_FAILURE() << "a colour dialog with nobody to answer it";
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    automation::testing::usePrivateEnvironment();
    QApplication application(argc, argv);
    base::installChineseTranslations(application);
    NobodyToAnswer nobody;
    automation::setDialogs(&nobody);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    automation::setDialogs(nullptr);
    return result;
}
