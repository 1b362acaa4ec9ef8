#pragma once

// What the control's tests share: the library registered in the test's own registry, a fresh
// control hosted in a shown window, dialogs that answer as scripted, and a person's typing.

#include "automation/testing/error_of.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"
#include "automation/widgets/control.h"
#include "automation/widgets/dialogs.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glow_control_test {

using automation::Value;

using automation::testing::errorOf;

// Colours as the control hands them over: 0x00BBGGRR.
inline constexpr std::int32_t magenta = 0x00FF00FF;

// Answers the colour dialog from a queue (nothing = the user cancelled) and remembers what
// each dialog was opened with. The control asks no other question.
class ScriptedDialogs final : public automation::Dialogs {
public:
    std::deque<std::optional<QColor>> answers;
    std::vector<QColor> openedWith;
    std::vector<QWidget*> owners;

    Answer message(QWidget*, const QString& text, const QString&, Buttons, Icon) override
    {
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
        return Answer::Cancel;
    }
    QString browseForFolder(QWidget*, const QString&, const QString&) override
    {
        ADD_FAILURE() << "unexpected folder dialog";
        return {};
    }
    std::optional<QColor> chooseColor(QWidget* owner, const QColor& initial) override
    {
        owners.push_back(owner);
        openedWith.push_back(initial);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected colour dialog";
            return std::nullopt;
        }
        std::optional<QColor> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class GlowControlTest : public ::testing::Test {
protected:
    // Every test registers the library itself, so that none depends on another having left
    // it registered, and puts back the dialogs it found.
    void SetUp() override
    {
        ASSERT_EQ(automation::RegisterServer(GLOW_CONTROL_LIBRARY), 4);
        control_ = automation::createControl("Glowcontrol.Glow");
        // Hosted the way the program's window hosts it.
        control_->widget()->setParent(window_.get());
        window_->show();
        previousDialogs_ = automation::setDialogs(&dialogs_);
    }
    void TearDown() override { automation::setDialogs(previousDialogs_); }

    Value glow() const { return Value(control_); }
    QWidget* panel() const { return control_->widget(); }

    template <typename W = QWidget>
    W* child(const char* name) const
    {
        W* found = panel()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Replaces a text box's text as a person would: select all, delete, type.
    void retype(const char* textBox, const QString& text) const
    {
        auto* box = child<QLineEdit>(textBox);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        ASSERT_EQ(box->text(), text);
    }

    void clickSwatch() const { QTest::mouseClick(child("Picture2"), Qt::LeftButton); }

    ScriptedDialogs dialogs_;
    automation::Dialogs* previousDialogs_ = nullptr;
    automation::Ref<automation::Control> control_;
    std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
};

}  // namespace glow_control_test
