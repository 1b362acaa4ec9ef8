// A plug-in object for the batch engine's tests: it returns the document it is given, except
// on a picture whose width one of its parameters names, where it crashes ("CrashOnWidth"),
// hangs ("HangOnWidth") or raises an error ("FailOnWidth"). Its probe-sized picture is 4 wide.
#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"

#include <array>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using automation::Args;
using automation::AutoId;
using automation::Value;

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
        if (width == widthFor("CrashOnWidth"))
            std::raise(SIGSEGV);
        if (width == widthFor("HangOnWidth"))
            std::this_thread::sleep_for(std::chrono::hours(1));
        if (width == widthFor("FailOnWidth"))
            automation::raise(automation::InvalidArgument, "TrapPlugin.Trap", "宽度为 " + std::to_string(width) + " 的图片被拒绝");
        return document;
    }

    Value parameters_;
};

automation::FactoryOf<Trap> factory;

const std::array<automation::ServedClass, 1> classes{{
    {{.progId = "TrapPlugin.Trap", .classId = "{7E57A11B-0000-4000-8000-00000000B001}"}, &factory},
}};

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** out)
{
    return automation::classObjectOf(classes, classId, out);
}

AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
    return automation::registerServedClasses(classes, reinterpret_cast<const void*>(&DllRegisterServer));
}

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer() { return automation::unregisterServedClasses(classes); }
