#include "invert_control.h"

#include "automation/error.h"

#include <QApplication>
#include <QLabel>

namespace invert_control {

using automation::Args;
using automation::AutoId;
using automation::Value;

namespace {

constexpr const char* kSource = "Invertcontrol.Invert";

}  // namespace

Invert::~Invert()
{
    // Once a window has taken the widget it is the window's to destroy.
    if (label_ && !label_->parent())
        delete label_.data();
}

const automation::TypeInfo& Invert::typeInfo() const
{
    static const automation::TypeInfo info =
        automation::MemberTable<Invert>()
            // What the window hands to the object as its Parameters, and what texmill-batch
            // takes as the link's defaults. A plug-in with settings adds one entry per key.
            .method("Pack", AutoId, {},
                    [](Invert&, Args) { return Value(automation::make<automation::Collection>()); })
            // Shows a collection that Pack made (a saved chain's); there is nothing to show.
            .method("Unpack", AutoId, {{"parameters"}},
                    [](Invert&, Args a) {
                        if (!dynamic_cast<const automation::Collection*>(a[0].toObject().get()))
                            automation::raise(automation::TypeMismatch, kSource,
                                              "Unpack 需要 Pack 给出的参数集合");
                        return Value();
                    })
            .build("Invert", kSource);
    return info;
}

QWidget* Invert::widget()
{
    if (!labelMade_) {
        // Widgets abort the process without an application object; a caller gets an error instead.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            automation::raise(automation::CannotCreateObject, kSource, "反相控件需要图形界面程序才能显示");
        label_ = new QLabel(QStringLiteral("反相：反转每个像素的颜色，透明度不变。没有需要设置的参数。"));
        label_->setWordWrap(true);
        label_->setMargin(12);
        // The size and white ground of the shipped controls, so the chain rows line up.
        label_->setFixedSize(398, 124);
        label_->setAutoFillBackground(true);
        QPalette white = label_->palette();
        white.setColor(QPalette::Window, Qt::white);
        label_->setPalette(white);
        labelMade_ = true;
    }
    if (!label_)
        automation::raise(automation::ObjectNotSet, kSource, "反相控件的窗口已被关闭");
    return label_;
}

}  // namespace invert_control
