// A plug-in for the batch engine's tests, built as both of a plug-in's libraries from this one
// source: compiled with CONTROL_LIBRARY it is the parameter control (Trapcontrol.ocx), otherwise
// the plug-in object (Trap.dll). The object returns the document it is given, except on a
// picture whose width one of its parameters names, where it crashes ("CrashOnWidth"), hangs
// ("HangOnWidth"), raises an error ("FailOnWidth") or first sleeps a third of a second
// ("SlowOnWidth"). The control packs all four as -1. The probe's picture is 4 wide. With
// TEXMILL_TRAP_CHATTER set, every Execute also prints to standard output, without a line end,
// as a plug-in left with its debugging output does.
#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef CONTROL_LIBRARY
#include "automation/widgets/control.h"

#include <QLabel>
#endif

namespace {

using automation::Args;
using automation::AutoId;
using automation::Value;

constexpr const char* parameterNames[] = {"CrashOnWidth", "HangOnWidth", "FailOnWidth", "SlowOnWidth"};

#ifndef CONTROL_LIBRARY

class Trap final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        static const automation::TypeInfo info =
            automation::MemberTable<Trap>()
                .method("Execute", AutoId, {{"docref", true}}, [](Trap& t, Args a) { return t.execute(a[0]); })
                .get("Parameters", AutoId, [](Trap& t, Args) { return t.parameters_; })
                .set("Parameters", AutoId, {"Parameters", true},
                     [](Trap& t, Args a) {
                         t.parameters_ = a.value();
                         return Value();
                     })
                .build("Trap", "TrapPlugin.Trap");
        return info;
    }

private:
    std::int32_t widthFor(const char* key) const
    {
        const auto* parameters = dynamic_cast<automation::Collection*>(parameters_.toObject().get());
        for (const automation::Collection::Entry& entry : *parameters)
            if (entry.key == key)
                return entry.value.toInt32();
        return -1;
    }

    Value execute(const Value& document)
    {
        const auto width = static_cast<std::int32_t>(document.get("Width").toDouble());
        if (std::getenv("TEXMILL_TRAP_CHATTER")) {
            std::printf("{\"trap\": %d", static_cast<int>(width));
            std::fflush(stdout);
        }
        if (width == widthFor("CrashOnWidth")) {
            // As a real crash ends a process, whatever handler a sanitizer installed.
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        }
        if (width == widthFor("HangOnWidth"))
            std::this_thread::sleep_for(std::chrono::hours(1));
        if (width == widthFor("FailOnWidth"))
            automation::raise(automation::InvalidArgument, "TrapPlugin.Trap", "宽度为 " + std::to_string(width) + " 的图片被拒绝");
        if (width == widthFor("SlowOnWidth"))
            std::this_thread::sleep_for(std::chrono::milliseconds(330));
        return document;
    }

    Value parameters_;
};
using Exported = Trap;
constexpr const char* progId = "TrapPlugin.Trap";
constexpr const char* classId = "{7E57A11B-0000-4000-8000-00000000B001}";

#else

class TrapControl final : public automation::Control {
public:
    ~TrapControl() override { delete label_; }
    const automation::TypeInfo& typeInfo() const override
    {
        static const automation::TypeInfo info = automation::MemberTable<TrapControl>()
                                                     .method("Pack", AutoId, {},
                                                             [](TrapControl&, Args) {
                                                                 auto parameters = automation::make<automation::Collection>();
                                                                 for (const char* name : parameterNames)
                                                                     parameters->add(std::int32_t{-1}, name);
                                                                 return Value(parameters);
                                                             })
                                                     .build("Trap", "Trapcontrol.Trap");
        return info;
    }
    QWidget* widget() override
    {
        if (!label_)
            label_ = new QLabel("Trap");
        return label_;
    }

private:
    QLabel* label_ = nullptr;
};
using Exported = TrapControl;
constexpr const char* progId = "Trapcontrol.Trap";
constexpr const char* classId = "{7E57A11B-0000-4000-8000-00000000B002}";

#endif

automation::FactoryOf<Exported> factory;

#ifdef CONTROL_LIBRARY
constexpr bool isControl = true;
#else
constexpr bool isControl = false;
#endif

const std::array<automation::ServedClass, 1> classes{{
    {{.progId = progId, .classId = classId, .control = isControl}, &factory},
}};

}  // namespace

AUTOMATION_SERVE_CLASSES(classes)
