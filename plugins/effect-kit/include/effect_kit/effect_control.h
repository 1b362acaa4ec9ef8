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
#include <utility>
#include <vector>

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
            members.method("Unpack", automation::AutoId, {{"parameters"}}, [](Self& c, automation::Args a) {
                c.unpack(a[0]);
                return automation::Value();
            });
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

    // Shows the values of a collection that Pack made (a saved chain's): each parameter of the
    // table that it holds; the others stay as they are. A value of the wrong type, or a choice
    // that is not in the list, fails and changes nothing.
    void unpack(const automation::Value& parameters)
    {
        const auto* collection = dynamic_cast<const automation::Collection*>(parameters.toObject().get());
        if (!collection)
            automation::raise(automation::TypeMismatch, Effect::kControlSource, "Unpack 需要 Pack 给出的参数集合");
        EffectPanel& shown = panel();
        // Everything is read before anything is shown.
        std::vector<std::pair<std::size_t, std::int32_t>> values;
        for (std::size_t i = 0; i < Effect::kTable.size(); ++i) {
            const ParameterDeclaration& declared = Effect::kTable[i];
            if (!collection->contains(declared.key))
                continue;
            const automation::Value& given = collection->item(declared.key);
            const std::int32_t value = declared.kind == ParameterKind::Switch ? std::int32_t{given.toBool()} : given.toInt32();
            if (declared.kind == ParameterKind::Choice && (value < declared.low || value > declared.high))
                automation::raise(automation::InvalidArgument, Effect::kControlSource,
                                  std::string(Effect::kName) + " 参数“" + declared.key + "”为 " + std::to_string(value) +
                                      "，必须在 " + std::to_string(declared.low) + " 到 " +
                                      std::to_string(declared.high) + " 之间");
            values.emplace_back(i, value);
        }
        for (const auto& [index, value] : values)
            shown.show(index, value);
    }

    QPointer<EffectPanel> panel_;
    bool panelMade_ = false;
};

}  // namespace effect_kit
