#pragma once

// The control that the host places in a chain row for every Invert link. Invert has nothing
// to set: the control shows a note and packs an empty collection.

#include "automation/collection.h"
#include "automation/widgets/control.h"

#include <QPointer>

class QLabel;

namespace invert_control {

class Invert final : public automation::Control {
public:
    ~Invert() override;
    const automation::TypeInfo& typeInfo() const override;
    QWidget* widget() override;

private:
    QPointer<QLabel> label_;
    bool labelMade_ = false;
};

}  // namespace invert_control
