/*
 * Hands a plug-in its control: the control object is returned as given, while height in twips and
 * visibility go to the widget, and once the widget is destroyed those calls raise ObjectNotSet.
 */
#include "plugins/hosted_control.h"

#include "shell/twips.h"

#include "automation/error.h"

namespace texmill {

HostedControl::HostedControl(automation::Ref<automation::Control> control, QWidget* widget)
    : control_(std::move(control)), widget_(widget)
{
}

automation::Ref<automation::Object> HostedControl::controlObject() const { return control_; }

float HostedControl::heightTwips() const { return controlGeometry(&widget()).height; }

void HostedControl::setVisible(bool visible) { widget().setVisible(visible); }

QWidget& HostedControl::widget() const
{
    if (!widget_)
        automation::raise(automation::ObjectNotSet, "texmill", "插件控件已不在窗口中");
    return *widget_;
}

}  // namespace texmill
