// The Stroke and Drop Shadow controls hosted in a shown window: the fields their tables
// declare, with the tables' defaults, packed in table order; a person's typing, choosing and
// colour picking reach the packed collection; a number too large is named.
#include "automation/testing/error_of.h"
#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"
#include "automation/value.h"
#include "automation/widgets/control.h"
#include "automation/widgets/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using automation::Value;

namespace {

// Answers the colour dialog with one colour; the controls ask nothing else.
class OneColourDialogs final : public automation::Dialogs {
public:
    QColor answer;
    Answer message(QWidget*, const QString& text, const QString&, Buttons, Icon) override
    {
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
        return Answer::Cancel;
    }
    QString browseForFolder(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override { return answer; }
};

struct ControlCase {
    const char* library;
    const char* progId;
    std::vector<std::pair<std::string, std::int32_t>> defaults;  // the packed collection, in order
    std::vector<std::string> labels;
    const char* choiceKey;  // a list field, or none
};

const ControlCase kControls[] = {
    {STROKE_CONTROL_LIBRARY, "Strokecontrol.Stroke", {{"Color", 0}, {"Size", 3}, {"Opacity", 100}, {"Position", 0}},
     {"描边颜色:", "大小(像素):", "不透明度%:", "位置:"}, "Position"},
    {DROP_SHADOW_CONTROL_LIBRARY, "DropShadowcontrol.DropShadow",
     {{"Color", 0}, {"Opacity", 75}, {"Angle", 120}, {"Distance", 5}, {"Spread", 0}, {"Size", 5}},
     {"投影颜色:", "不透明度%:", "角度(度):", "距离(像素):", "扩展%:", "大小(像素):"}, nullptr},
};

class EffectControl : public ::testing::TestWithParam<ControlCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(automation::RegisterServer(GetParam().library), 4);
        control_ = automation::createControl(GetParam().progId);
        control_->widget()->setParent(window_.get());
        window_->show();
        previous_ = automation::setDialogs(&dialogs_);
    }
    void TearDown() override { automation::setDialogs(previous_); }

    template <typename W = QWidget>
    W* child(const std::string& name)
    {
        W* found = control_->widget()->findChild<W*>(QString::fromStdString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::vector<std::pair<std::string, std::int32_t>> packed()
    {
        const Value collection = Value(automation::Ref<automation::Object>(control_)).call("Pack");
        std::vector<std::pair<std::string, std::int32_t>> entries;
        const auto* parameters = dynamic_cast<automation::Collection*>(collection.toObject().get());
        for (const automation::Collection::Entry& entry : *parameters)
            entries.emplace_back(entry.key.value_or(""), entry.value.toInt32());
        return entries;
    }
    void type(const std::string& key, const QString& text)
    {
        auto* box = child<QLineEdit>(key);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
    automation::Ref<automation::Control> control_;
    OneColourDialogs dialogs_;
    automation::Dialogs* previous_ = nullptr;
};

TEST_P(EffectControl, ShowsTheTableWithItsDefaultsAndPacksThemInOrder)
{
    EXPECT_EQ(packed(), GetParam().defaults);
    for (std::size_t i = 0; i < GetParam().defaults.size(); ++i) {
        const std::string key = GetParam().defaults[i].first;
        EXPECT_EQ(child<QLabel>(key + "Label")->text().toStdString(), GetParam().labels[i]);
        EXPECT_TRUE(child(key)->isVisible()) << key;
    }
}

TEST_P(EffectControl, WhatAPersonEntersIsWhatIsPacked)
{
    type("Opacity", QStringLiteral("40"));
    type("Size", QStringLiteral("7"));
    dialogs_.answer = QColor(10, 20, 30);
    QTest::mouseClick(child<QPushButton>("Color"), Qt::LeftButton);
    if (const char* key = GetParam().choiceKey) {
        auto* list = child<QComboBox>(key);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
    }
    auto expected = GetParam().defaults;
    for (auto& [key, value] : expected) {
        if (key == "Opacity")
            value = 40;
        else if (key == "Size")
            value = 7;
        else if (key == "Color")
            value = 10 | 20 << 8 | 30 << 16;
        else if (GetParam().choiceKey && key == GetParam().choiceKey)
            value = 1;
    }
    EXPECT_EQ(packed(), expected);
    // A property read gives the same value as the packed entry.
    EXPECT_EQ(Value(automation::Ref<automation::Object>(control_)).get("Size"), Value(7));
}

// Text is read the way the program reads numbers everywhere: up to the first character that
// is no part of one, so text without a number packs as 0 (which the object then refuses); a
// number no whole number can hold fails, naming the box by its label.
TEST_P(EffectControl, ABoxIsReadAsTheProgramReadsNumbers)
{
    type("Size", QStringLiteral("abc"));
    EXPECT_EQ(Value(automation::Ref<automation::Object>(control_)).get("Size"), Value(0));
    type("Size", QStringLiteral("1e10"));
    std::string description;
    try {
        packed();
        ADD_FAILURE() << "packed";
    } catch (const automation::Error& e) {
        description = e.description();
        EXPECT_EQ(e.source(), GetParam().progId);
    }
    EXPECT_NE(description.find("“大小(像素):”中的“1e10”"), std::string::npos) << description;
}

// What the window does when it opens a saved chain: the control shows the file's values, and a
// collection it cannot show changes nothing.
TEST_P(EffectControl, UnpackShowsASavedCollectionAndABadOneChangesNothing)
{
    const Value control = Value(automation::Ref<automation::Object>(control_));
    auto saved = automation::make<automation::Collection>();
    auto expected = GetParam().defaults;
    for (auto& [key, value] : expected) {
        value = key == "Color" ? 0x302010 : GetParam().choiceKey && key == GetParam().choiceKey ? 2 : value + 1;
        saved->add(Value(value), key);
    }
    control.call("Unpack", {Value(saved)});
    EXPECT_EQ(packed(), expected);

    // Only the keys given change.
    auto sizeOnly = automation::make<automation::Collection>();
    sizeOnly->add(Value(9), "Size");
    control.call("Unpack", {Value(sizeOnly)});
    for (auto& [key, value] : expected)
        if (key == "Size")
            value = 9;
    EXPECT_EQ(packed(), expected);

    struct Bad {
        const char* what;
        const char* key;
        Value value;
        std::int32_t error;
    };
    std::vector<Bad> bad = {{"text for a number", "Opacity", Value("half"), automation::TypeMismatch}};
    if (const char* key = GetParam().choiceKey)
        bad.push_back({"a choice beyond the list", key, Value(3), automation::InvalidArgument});
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        auto collection = automation::make<automation::Collection>();
        collection->add(Value(1), "Size");  // would be shown, were the rest good
        collection->add(b.value, b.key);
        EXPECT_EQ(automation::testing::errorOf([&] { control.call("Unpack", {Value(collection)}); }), b.error);
        EXPECT_EQ(packed(), expected);
    }
    EXPECT_EQ(automation::testing::errorOf([&] { control.call("Unpack", {Value(7)}); }), automation::TypeMismatch);
}

INSTANTIATE_TEST_SUITE_P(StrokeAndDropShadow, EffectControl, ::testing::ValuesIn(kControls),
                         [](const auto& test) { return std::string(test.index == 0 ? "Stroke" : "DropShadow"); });

}  // namespace
