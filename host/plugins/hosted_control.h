#pragma once

#include "automation/control_wrapper.h"
#include "automation/widgets/control.h"

#include <QPointer>
#include <QWidget>

namespace texmill {

// The wrapper that the main window gives for a plug-in's parameter control placed in a chain
// row: the plug-in keeps it and reaches the control's own object through it.
class HostedControl final : public automation::ControlWrapper {
public:
    // `widget` is the control's widget, already placed in its row.
    HostedControl(automation::Ref<automation::Control> control, QWidget* widget);

    automation::Ref<automation::Object> controlObject() const override;
    float heightTwips() const override;
    void setVisible(bool visible) override;

private:
    // The window owns the widget; once the window is gone the wrapper refuses to answer.
    QWidget& widget() const;

    automation::Ref<automation::Control> control_;
    QPointer<QWidget> widget_;
};

}  // namespace texmill
