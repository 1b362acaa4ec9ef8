#include "glow_control.h"

#include "glow_panel.h"

#include "glow/glow_parameters.h"

#include "effect_kit/parameter_table.h"

#include "automation/error.h"
#include "automation/value.h"

#include <QApplication>

#include <optional>

namespace glow_control {

using automation::Args;
using automation::AutoId;
using automation::Value;

namespace {

constexpr const char* kSource = "Glowcontrol.Glow";

const char* keyOf(glow::Parameter parameter) { return glow::kParameters[parameter].key; }

// A text box read as a whole number; a failure names the box by its caption (its label without
// the colon) and the text.
std::int32_t readInteger(const QString& text, glow::Parameter parameter)
{
    try {
        return automation::roundToInt32(automation::readNumber(text.toStdString()));
    } catch (const automation::Error& e) {
        std::string caption = glow::kParameters[parameter].label;
        if (caption.ends_with(':'))
            caption.pop_back();
        automation::raise(e.number(), kSource,
                          "“" + caption + "”中的“" + text.toStdString() + "”：" + e.description());
    }
}

// Colours cross the component boundary as 0x00BBGGRR, red in the low byte.
std::int32_t colourValue(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

}  // namespace

Glow::~Glow()
{
    // Once a window has taken the panel it is the window's to destroy.
    if (panel_ && !panel_->parent())
        delete panel_.data();
}

const automation::TypeInfo& Glow::typeInfo() const
{
    static const automation::TypeInfo info =
        automation::MemberTable<Glow>()
            .get(keyOf(glow::kOpacity), AutoId, [](Glow& g, Args) { return Value(g.opacity()); })
            .get(keyOf(glow::kLength), AutoId, [](Glow& g, Args) { return Value(g.length()); })
            .get(keyOf(glow::kColour), AutoId, [](Glow& g, Args) { return Value(g.colour()); })
            .get(keyOf(glow::kFlash), AutoId, [](Glow& g, Args) { return Value(automation::Boolean{g.flash()}); })
            .method("Pack", AutoId, {}, [](Glow& g, Args) { return Value(g.pack()); })
            .get("ParameterTable", AutoId, [](Glow&, Args) { return Value(effect_kit::describeTable(glow::kParameters)); })
            .method("Unpack", AutoId, {{"parameters"}},
                    [](Glow& g, Args a) {
                        g.unpack(a[0]);
                        return Value();
                    })
            .build("Glow", kSource);
    return info;
}

QWidget* Glow::widget() { return &panel(); }

GlowPanel& Glow::panel()
{
    if (!panelMade_) {
        // Widgets abort the process without an application object; a caller gets an error instead.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            automation::raise(automation::CannotCreateObject, kSource, "Glow 控件需要图形界面程序才能显示");
        panel_ = new GlowPanel;
        panelMade_ = true;
    }
    if (!panel_)
        automation::raise(automation::ObjectNotSet, kSource, "Glow 控件的窗口已被关闭");
    return *panel_;
}

std::int32_t Glow::opacity() { return readInteger(panel().opacityText(), glow::kOpacity); }
std::int32_t Glow::length() { return readInteger(panel().lengthText(), glow::kLength); }
std::int32_t Glow::colour() { return colourValue(panel().colour()); }
bool Glow::flash() { return panel().flash(); }

automation::Ref<automation::Collection> Glow::pack()
{
    const auto shown = [this](glow::Parameter parameter) {
        switch (parameter) {
        case glow::kFlash: return Value(automation::Boolean{flash()});
        case glow::kColour: return Value(colour());
        case glow::kOpacity: return Value(opacity());
        case glow::kLength: break;
        }
        return Value(length());
    };
    // One entry per parameter of the table, in table order, with the type the object reads.
    auto parameters = automation::make<automation::Collection>();
    for (std::size_t i = 0; i < glow::kParameters.size(); ++i)
        parameters->add(shown(static_cast<glow::Parameter>(i)), glow::kParameters[i].key);
    return parameters;
}

void Glow::unpack(const automation::Value& parameters)
{
    const auto* collection = dynamic_cast<const automation::Collection*>(parameters.toObject().get());
    if (!collection)
        automation::raise(automation::TypeMismatch, kSource, "Unpack 需要 Pack 给出的参数集合");
    GlowPanel& shown = panel();
    // Everything is read before anything is shown: a bad value leaves the control as it was.
    std::optional<bool> flash;
    std::optional<QColor> colour;
    std::optional<QString> opacity;
    std::optional<QString> length;
    if (collection->contains(keyOf(glow::kFlash)))
        flash = collection->item(keyOf(glow::kFlash)).toBool();
    if (collection->contains(keyOf(glow::kColour))) {
        const std::int32_t bgr = collection->item(keyOf(glow::kColour)).toInt32();
        colour = QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
    if (collection->contains(keyOf(glow::kOpacity)))
        opacity = QString::number(collection->item(keyOf(glow::kOpacity)).toDouble());
    if (collection->contains(keyOf(glow::kLength)))
        length = QString::number(collection->item(keyOf(glow::kLength)).toDouble());
    if (flash)
        shown.setFlash(*flash);
    if (colour)
        shown.setColour(*colour);
    if (opacity)
        shown.setOpacityText(*opacity);
    if (length)
        shown.setLengthText(*length);
}

}  // namespace glow_control
