#include "shell/control_family.h"

#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVariant>

namespace texmill {

namespace {

constexpr const char* indexProperty = "index";

// What every kind of control carries over to its copies.
void copyCommonProperties(const QWidget& original, QWidget& copy)
{
    copy.setFont(original.font());
    copy.setPalette(original.palette());
    copy.setAutoFillBackground(original.autoFillBackground());
    // The template's own setting: a template inside a disabled frame is not disabled itself.
    copy.setEnabled(!original.testAttribute(Qt::WA_ForceDisabled));
    copy.setToolTip(original.toolTip());
    if (original.testAttribute(Qt::WA_SetCursor))
        copy.setCursor(original.cursor());
    copy.resize(original.size());
    copy.setFocusPolicy(original.focusPolicy());
}

void copyFrame(const QFrame& original, QFrame& copy)
{
    copy.setFrameShape(original.frameShape());
    copy.setFrameShadow(original.frameShadow());
    copy.setLineWidth(original.lineWidth());
}

}  // namespace

ControlFamilyEvents::ControlFamilyEvents(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

int ControlFamilyEvents::indexOf(const QObject* control) const
{
    if (!control || control->objectName() != name_)
        return -1;
    const QVariant index = control->property(indexProperty);
    return index.isValid() ? index.toInt() : -1;
}

void ControlFamilyEvents::adopt(QWidget* control, int index)
{
    control->setObjectName(name_);
    control->setProperty(indexProperty, index);
    control->setAccessibleDescription(name_ + "(" + QString::number(index) + ")");
    control->installEventFilter(this);
}

bool ControlFamilyEvents::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress)
        return keyClick(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    const auto* control = static_cast<QWidget*>(watched);
    // An inert template, a control of a disabled frame or of a locked row reacts to nothing.
    if (!control->isEnabled() || !control->isVisible())
        return false;
    const int index = indexOf(control);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool isButton = qobject_cast<const QAbstractButton*>(control) != nullptr;

    // Windowing systems differ in whether the second press of a double click also arrives as a
    // press; either way it counts as one press, and its release as one release but no click.
    switch (type) {
    case QEvent::MouseButtonPress:
        held_ = control;
        heldForDoubleClick_ = false;
        emit pressed(index);
        break;
    case QEvent::MouseButtonDblClick:
        if (held_ != control)
            emit pressed(index);
        held_ = control;
        heldForDoubleClick_ = true;
        emit doubleClicked(index);
        break;
    default: {
        if (held_ != control)
            break;  // pressed elsewhere, or while the control could not react
        const bool endsDoubleClick = heldForDoubleClick_;
        held_ = nullptr;
        emit released(index);
        if (!isButton && !endsDoubleClick && control->rect().contains(mouse->position().toPoint()))
            emit clicked(index);
        break;
    }
    }
    return false;
}

// Space or Enter on a focused control that is no button is its click, as it is on a button.
bool ControlFamilyEvents::keyClick(QWidget* control, const QKeyEvent* key)
{
    const bool activates = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!activates || key->modifiers() != Qt::NoModifier || qobject_cast<const QAbstractButton*>(control) ||
        !control->isEnabled() || !control->isVisible() || !control->hasFocus())
        return false;
    emit clicked(indexOf(control));
    return true;
}

QLabel* copyControl(const QLabel& original, QWidget* container)
{
    auto* copy = new QLabel(original.text(), container);
    copyCommonProperties(original, *copy);
    copyFrame(original, *copy);
    copy->setAlignment(original.alignment());
    copy->setWordWrap(original.wordWrap());
    copy->setTextFormat(original.textFormat());
    return copy;
}

QPushButton* copyControl(const QPushButton& original, QWidget* container)
{
    auto* copy = new QPushButton(original.text(), container);
    copyCommonProperties(original, *copy);
    return copy;
}

PictureBox* copyControl(const PictureBox& original, QWidget* container)
{
    auto* copy = new PictureBox(container);
    copyCommonProperties(original, *copy);
    copyFrame(original, *copy);
    copy->setBackground(original.background());
    copy->setPicture(original.picture());
    return copy;
}

}  // namespace texmill
