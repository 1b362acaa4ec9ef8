/*
 * Exposes an `Effect` type to the host as an automation object, using a member table that maps
 * names and dispatch ids to lambdas. `typeInfo` builds the table once for each `Effect`
 * instantiation. `Execute` and `ExecuteByPointer` both end in `execute`, which reads the
 * document's Application and passes it, the document and the parameter collection to
 * `Effect::run`. The object holds the parameter collection, the control wrapper and the Confirmed
 * flag. `Dispose` drops the collection, so the next use starts from a fresh empty one.
 */
#pragma once

// The plug-in object the host creates for every link of an effect, with the members and
// dispatch ids of the plug-in contract. `Effect` supplies kSource (the object's programmatic
// identifier, which its errors carry), kName (the plug-in's name) and
//   static automation::Value run(const automation::Value& application, const automation::Value& document,
//                                const automation::Collection& parameters);
// which returns the document that the link hands on.

#include "automation/collection.h"
#include "automation/control_wrapper.h"
#include "automation/error.h"
#include "automation/handles.h"
#include "automation/object.h"

namespace effect_kit {

template <typename Effect>
class EffectObject final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        using automation::Args;
        using automation::Value;
        using Self = EffectObject<Effect>;
        // A function-local static, so every object of one `Effect` type shares this table, and it
        // is built on the first call only.
        static const automation::TypeInfo info =
            automation::MemberTable<Self>()
                .method("appendParameter", 0x60030073, {{"param", true}, {"Name", true}},
                        [](Self& e, Args a) {
                            // The second argument is turned into text and used as the entry's key;
                            // the first is stored as the value.
                            e.parameters()->add(a[0], a[1].toString());
                            return Value();
                        })
                .set("Control", 0x68030072, {"Control", true},
                     [](Self& e, Args a) {
                         e.setControl(a.value());
                         return Value();
                     })
                .get("Control", 0x68030072, [](Self& e, Args) { return Value(e.control_); })
                .method("Dispose", 0x60030074, {},
                        [](Self& e, Args) {
                            // Only the reference is dropped; a later Parameters read or Execute
                            // finds it null and makes a new empty collection.
                            e.parameters_ = nullptr;
                            return Value(1);
                        })
                .method("Execute", 0x60030075, {{"docref", true}}, [](Self& e, Args a) { return e.execute(a[0]); })
                .method("ExecuteByPointer", 0x60030076, {{"pdocref"}},
                        [](Self& e, Args a) {
                            // An unknown handle fails with 5.
                            const Value document(automation::handles::find(static_cast<std::uint32_t>(a[0].toInt32())));
                            // The document found by handle takes the same path as Execute.
                            return e.execute(document);
                        })
                .method("Initialize", 0x60030077, {}, [](Self&, Args) { return Value(1); })
                .get("Name", 0x68030071, [](Self&, Args) { return Value(Effect::kName); })
                .get("Parameters", 0x68030070, [](Self& e, Args) { return Value(e.parameters()); })
                .set("Parameters", 0x68030070, {"Parameters", true},
                     [](Self& e, Args a) {
                         e.setParameters(a.value());
                         return Value();
                     })
                .get("Confirmed", 0x6803006f, [](Self& e, Args) { return Value(automation::Boolean{e.confirmed_}); })
                .let("Confirmed", 0x6803006f, {"Confirmed", true},
                     [](Self& e, Args a) {
                         // Confirmed is registered with `let` rather than `set`, so it takes a
                         // plain value, which is stored as a bool.
                         e.confirmed_ = a.value().toBool();
                         return Value();
                     })
                .build(Effect::kName, Effect::kSource);
        return info;
    }

private:
    // The parameter collection, made empty on first need and then kept; shared with whoever
    // handed it over, never copied.
    automation::Ref<automation::Collection> parameters()
    {
        // Created lazily, so a Parameters read before any set, or after Dispose, still returns a
        // collection.
        if (!parameters_)
            parameters_ = automation::make<automation::Collection>();
        return parameters_;
    }

    void setParameters(const automation::Value& collection)
    {
        const automation::Ref<automation::Object> object = collection.toObject();
        auto* parameters = dynamic_cast<automation::Collection*>(object.get());
        // A value holding no object passes and clears the member; an object of the wrong type
        // raises before `parameters_` changes, so the old collection stays.
        if (object && !parameters)
            automation::raise(automation::TypeMismatch, Effect::kSource, "参数必须是集合");
        parameters_ = automation::Ref<automation::Collection>(parameters);
    }

    void setControl(const automation::Value& wrapper)
    {
        const automation::Ref<automation::Object> object = wrapper.toObject();
        auto* control = dynamic_cast<automation::ControlWrapper*>(object.get());
        // Same rule as `setParameters`: no object clears the control, and a wrong type leaves the
        // old one in place.
        if (object && !control)
            automation::raise(automation::TypeMismatch, Effect::kSource, "控件必须是窗口给出的控件包装对象");
        control_ = automation::Ref<automation::ControlWrapper>(control);
    }

    automation::Value execute(const automation::Value& document)
    {
        // Taken through `parameters()`, so `run` gets an empty collection rather than null when
        // none was set.
        const automation::Ref<automation::Collection> parameters = this->parameters();
        return Effect::run(document.get("Application"), document, *parameters);
    }

    automation::Ref<automation::Collection> parameters_;
    automation::Ref<automation::ControlWrapper> control_;
    bool confirmed_ = false;
};

}  // namespace effect_kit
