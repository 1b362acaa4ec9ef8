// A small plug-in for the host's tests, built once per variant from this one source. A plug-in
// is two libraries: compiled with OBJECT_LIBRARY it is the plug-in object (PLUGIN_NAME.dll), otherwise
// the parameter control (NAMEcontrol.ocx). BEHAVIOUR picks how the object works:
//   GROWS      Execute returns a new document, as many pixels wider and higher as the control's
//              "Grow" parameter says, and closes the one it was given
//   SAME       Execute returns the very document it was given
//   FAILS      Execute raises an error
//   HANGS      DllRegisterServer never returns
//   REFUSES    DllRegisterServer registers nothing and returns a failure code
// PLUGIN_NAME, PROG_ID and CLASS_ID come from the build.
#include "automation/collection.h"
#include "automation/control_wrapper.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include <array>
#include <chrono>
#include <thread>

// Builds one automation server library per variant. Under OBJECT_LIBRARY it serves Plugin,
// otherwise Control, and both expose a single class through the same DllGetClassObject and
// registration entry points. The two meet through values: Control's Pack puts the spin box's value
// into a collection under "Grow", and in the GROWS variant Plugin's Execute reads "Grow" from the
// collection held in Parameters to size the new document. The BEHAVIOUR numbers defined here are
// compared in preprocessor conditions, so each build takes one path through Execute and
// DllRegisterServer.
#define GROWS 1
#define SAME 2
#define FAILS 3
#define HANGS 4
#define REFUSES 5

#ifndef OBJECT_LIBRARY
#include "automation/widgets/control.h"

#include <QSpinBox>
#endif

namespace {

using automation::Args;
using automation::AutoId;
using automation::Ref;
using automation::Value;

#ifdef OBJECT_LIBRARY

class Plugin final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        // Built once, on the first call, and shared by every Plugin. The member table maps each
        // automation name to a lambda on the instance, and build names the table after PLUGIN_NAME
        // and PROG_ID.
        static const automation::TypeInfo info =
            automation::MemberTable<Plugin>()
                .set("Control", AutoId, {"Control", true},
                     [](Plugin& p, Args a) {
                         // Stores whatever value arrives; nothing in this class inspects the
                         // control.
                         p.control_ = a.value();
                         return Value();
                     })
                .get("Control", AutoId, [](Plugin& p, Args) { return p.control_; })
                .method("Execute", AutoId, {{"docref", true}}, [](Plugin& p, Args a) { return p.execute(a[0]); })
                .get("Name", AutoId, [](Plugin&, Args) { return Value(PLUGIN_NAME); })
                .get("Parameters", AutoId, [](Plugin& p, Args) { return p.parameters_; })
                .set("Parameters", AutoId, {"Parameters", true},
                     [](Plugin& p, Args a) {
                         p.parameters_ = a.value();
                         return Value();
                     })
                .get("Confirmed", AutoId, [](Plugin& p, Args) { return Value(automation::Boolean{p.confirmed_}); })
                .let("Confirmed", AutoId, {"Confirmed", true},
                     [](Plugin& p, Args a) {
                         // Kept as a plain bool, so any value that converts to true confirms.
                         p.confirmed_ = a.value().toBool();
                         return Value();
                     })
                .build(PLUGIN_NAME, PROG_ID);
        return info;
    }

private:
    Value execute(const Value& document)
    {
#if BEHAVIOUR == FAILS
        (void)document;
        automation::raise(automation::InvalidArgument, PROG_ID, "测试插件按设计失败");
#elif BEHAVIOUR == SAME
        return document;
#else
        // Parameters must hold a Collection object; anything else, an unset value included, raises
        // ObjectNotSet before any document is touched.
        const auto* parameters = dynamic_cast<automation::Collection*>(parameters_.toObject().get());
        if (!parameters)
            automation::raise(automation::ObjectNotSet, PROG_ID, "没有参数");
        // Grow arrives as an int32 and is widened so it adds straight to the double sizes.
        // Example: a 20 by 20 document with Grow 5 yields a new 25 by 25 document.
        const double grow = parameters->item("Grow").toInt32();
        const Value grown = document.get("Application")
                                .get("Documents")
                                .call("Add", {document.get("Width").toDouble() + grow,
                                              document.get("Height").toDouble() + grow});
        // This runs only after Add has used the given document's width and height, so the new
        // document exists before the old one is closed.
        document.call("Close", {2});
        return grown;
#endif
    }

    Value control_;
    Value parameters_;
    bool confirmed_ = false;
};
using Exported = Plugin;

#else

// One spin box, 1860 twips (124 pixels) high: the height of the program's own plug-in control.
class Control final : public automation::Control {
public:
    // The spin box is deleted only while it has no parent; once it has been placed in a parent
    // widget, that parent owns and deletes it.
    ~Control() override
    {
        if (spin_ && !spin_->parent())
            delete spin_;
    }
    const automation::TypeInfo& typeInfo() const override
    {
        static const automation::TypeInfo info =
            automation::MemberTable<Control>()
                .method("Pack", AutoId, {},
                        [](Control& c, Args) {
                            auto parameters = automation::make<automation::Collection>();
                            // The single key, Grow, is the one Plugin's execute reads.
                            parameters->add(static_cast<std::int32_t>(c.spin().value()), "Grow");
                            return Value(parameters);
                        })
                .method("Unpack", AutoId, {{"parameters"}},
                        [](Control& c, Args a) {
                            const auto* parameters = dynamic_cast<automation::Collection*>(a[0].toObject().get());
                            // Anything but a collection raises TypeMismatch and leaves the spin
                            // box as it was.
                            if (!parameters)
                                automation::raise(automation::TypeMismatch, PROG_ID, "参数不是集合");
                            // QSpinBox clamps to its 0 to 100 range, so a stored Grow of 150 shows
                            // as 100.
                            c.spin().setValue(parameters->item("Grow").toInt32());
                            return Value();
                        })
                .build(PLUGIN_NAME, PROG_ID);
        return info;
    }
    QWidget* widget() override { return &spin(); }

private:
    // Created on first use by widget(), Pack or Unpack, with value 2, range 0 to 100 and a fixed
    // 200 by 124 pixel size.
    QSpinBox& spin()
    {
        if (!spin_) {
            spin_ = new QSpinBox;
            spin_->setObjectName(QStringLiteral("Grow"));
            spin_->setRange(0, 100);
            spin_->setValue(2);
            spin_->setFixedSize(200, 124);
        }
        return *spin_;
    }
    QSpinBox* spin_ = nullptr;
};
using Exported = Control;

#endif

// This single factory, listed in kClasses, creates the Exported objects for the served class.
automation::FactoryOf<Exported> factory;

#ifdef OBJECT_LIBRARY
constexpr bool kControl = false;
#else
constexpr bool kControl = true;
#endif

// One served class; its control flag is kControl, so the control build is registered as a control
// and the object build as a plain object.
const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = PROG_ID, .classId = CLASS_ID, .control = kControl}, &factory},
}};

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** out)
{
    return automation::classObjectOf(kClasses, classId, out);
}

// Answers ResultFalse on every call.
AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer() { return automation::unregisterServedClasses(kClasses); }

AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
#if defined(OBJECT_LIBRARY) && BEHAVIOUR == HANGS
    // Blocks for an hour, then goes on to register as the other variants do.
    std::this_thread::sleep_for(std::chrono::hours(1));
#endif
#if defined(OBJECT_LIBRARY) && BEHAVIOUR == REFUSES
    // Returns the failure code without registering anything.
    return automation::ResultRegistrationFailed;
#else
    // The second argument is the address of this very function, which lies inside this library.
    return automation::registerServedClasses(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
#endif
}
