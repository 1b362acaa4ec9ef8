#pragma once

#include "shell/picture_box.h"
#include "shell/twips.h"

#include "automation/error.h"

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>

#include <map>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace texmill {

// The part of a control family that does not depend on the kind of control: the index of each
// element and the events it raises, each carrying that index.
//
// Every element has the family's name as its objectName and its index in the property "index";
// its accessible description reads "name(index)", so that outside tools can tell the elements
// apart.
class ControlFamilyEvents : public QObject {
    Q_OBJECT

public:
    ControlFamilyEvents(const QString& name, QObject* parent);

    const QString& name() const { return name_; }
    // The index of an element of this family, or -1 for any other widget.
    int indexOf(const QObject* control) const;

signals:
    // For buttons, clicked is the button's own click (mouse or keyboard). For other controls it
    // is Space or Enter while the control has the focus, or a press and release of the mouse
    // over the control, as pressed/released are the mouse
    // button going down and up on it. A double click raises pressed, doubleClicked and released,
    // so that what a press changes is undone exactly once.
    void clicked(int index);
    void doubleClicked(int index);
    void pressed(int index);
    void released(int index);

protected:
    // Gives `control` its name and index and routes its events to the signals above.
    void adopt(QWidget* control, int index);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyClick(QWidget* control, const QKeyEvent* key);

    QString name_;
    // The control on which the mouse button is down, and whether that is the second press of a
    // double click, whose release is no click.
    const QObject* held_ = nullptr;
    bool heldForDoubleClick_ = false;
};

// Copies of a template with the template's caption, font, colours, size and container, hidden;
// what else a copy needs is set by whoever shows it.
QLabel* copyControl(const QLabel& original, QWidget* container);
QPushButton* copyControl(const QPushButton& original, QWidget* container);
PictureBox* copyControl(const PictureBox& original, QWidget* container);

// An indexed family of controls of one kind: element 0 is the template that the window is
// built with, and elements n >= 1 are made at run time as copies of it. An element is placed in
// twips within the template's container with placeControl (twips.h); controlGeometry reads it.
//
// The index is 16-bit, as the window's element indexes are: making an element above 32,767
// raises Overflow (6); an index below 1 or one already made raises InvalidArgument (5).
template <typename Control>
class ControlFamily : public ControlFamilyEvents {
public:
    ControlFamily(const QString& name, Control* templateElement, QObject* parent)
        : ControlFamilyEvents(name, parent)
    {
        elements_.emplace(0, templateElement);
        adopt(templateElement, 0);
    }

    Control* templateElement() const { return elements_.at(0); }
    // Element n, or nullptr when it has not been made.
    Control* element(int n) const
    {
        const auto found = elements_.find(n);
        return found == elements_.end() ? nullptr : found->second;
    }

    // Makes element n as a copy of the template, in the template's container, hidden.
    Control* make(int n)
    {
        if (n > 32767)
            automation::raise(automation::Overflow, "frmMain");
        if (n < 1 || elements_.count(n))
            automation::raise(automation::InvalidArgument, "frmMain",
                              automation::standardDescription(automation::InvalidArgument) + "：" +
                                  name().toStdString() + "(" + std::to_string(n) + ")");
        Control* original = templateElement();
        Control* copy = copyControl(*original, original->parentWidget());
        placeControl(copy, controlGeometry(original));
        copy->hide();
        adopt(copy, n);
        if constexpr (std::is_base_of_v<QAbstractButton, Control>)
            QObject::connect(copy, &QAbstractButton::clicked, this, [this, n] { emit clicked(n); });
        elements_.emplace(n, copy);
        return copy;
    }

private:
    std::map<int, Control*> elements_;
};

}  // namespace texmill
