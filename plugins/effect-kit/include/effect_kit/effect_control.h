#pragma once

// The control that the host places in a chain row for every link of an effect: it shows the
// effect's parameters and packs them into the collection that the plug-in object reads, one
// entry per parameter of the table, in table order, and hands the table itself to texmill-batch. `Effect` supplies kControlSource (the
// control's programmatic identifier), kName, kHeading, kTable and
//   static QImage emblem(int size);

#include "effect_kit/effect_panel.h"
#include "effect_kit/parameter_table.h"

#include "automation/collection.h"
#include "automation/error.h"
#include "automation/widgets/control.h"

#include <QApplication>
#include <QPointer>

#include <string>

namespace effect_kit {

template <typename Effect>
class EffectControl final : public automation::Control {
public:
    ~EffectControl() override
    {
        // Once a window has taken the panel it is the window's to destroy.
        if (panel_ && !panel_->parent())
            delete panel_.data();
    }

    const automation::TypeInfo& typeInfo() const override
    {
        using Self = EffectControl<Effect>;
        static const automation::TypeInfo info = [] {
            automation::MemberTable<Self> members;
            for (std::size_t i = 0; i < Effect::kTable.size(); ++i)
                members.get(Effect::kTable[i].key, automation::AutoId,
                            [i](Self& c, automation::Args) { return c.value(i); });
            members.method("Pack", automation::AutoId, {},
                           [](Self& c, automation::Args) { return automation::Value(c.pack()); });
            members.get("ParameterTable", automation::AutoId,
                        [](Self&, automation::Args) { return automation::Value(describeTable(Effect::kTable)); });
            return members.build(Effect::kName, Effect::kControlSource);
        }();
        return info;
    }

    QWidget* widget() override { return &panel(); }

private:
    // The panel, made on first need; fails once the window that took it has destroyed it.
    EffectPanel& panel()
    {
        if (!panelMade_) {
            // Widgets abort the process without an application object; a caller gets an error instead.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                automation::raise(automation::CannotCreateObject, Effect::kControlSource,
                                  std::string(Effect::kName) + " 控件需要图形界面程序才能显示");
            panel_ = new EffectPanel(QString::fromUtf8(Effect::kHeading), Effect::emblem(50), Effect::kTable);
            panelMade_ = true;
        }
        if (!panel_)
            automation::raise(automation::ObjectNotSet, Effect::kControlSource,
                              std::string(Effect::kName) + " 控件的窗口已被关闭");
        return *panel_;
    }

    // The value of the table's parameter `index`, with the type the object reads.
    automation::Value value(std::size_t index)
    {
        const std::int32_t shown = panel().value(index, Effect::kControlSource);
        if (Effect::kTable[index].kind == ParameterKind::Switch)
            return automation::Value(automation::Boolean{shown != 0});
        return automation::Value(shown);
    }

    automation::Ref<automation::Collection> pack()
    {
        auto parameters = automation::make<automation::Collection>();
        for (std::size_t i = 0; i < Effect::kTable.size(); ++i)
            parameters->add(value(i), Effect::kTable[i].key);
        return parameters;
    }

    QPointer<EffectPanel> panel_;
    bool panelMade_ = false;
};

}  // namespace effect_kit
