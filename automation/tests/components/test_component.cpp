// A small component library for the runtime's tests. One source, built in several variants
// that differ only in what DllRegisterServer does (REGISTRATION: returns, fails, hangs,
// crashes, or is missing).
#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* kClassId = "{6F1C2A77-3D0B-4C55-9E0A-2B7D8C1E5A01}";

class Counter : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        using namespace automation;
        static const TypeInfo info =
            MemberTable<Counter>()
                .method("Increment", 1, {{"By", false, true}},
                        [](Counter& c, Args a) {
                            c.value_ += a[0].isEmpty() ? 1 : a[0].toInt32();
                            return Value(c.value_);
                        })
                .get("Value", 2, [](Counter& c, Args) { return Value(c.value_); })
                .let("Value", 2, {"Value"},
                     [](Counter& c, Args a) {
                         c.value_ = a.value().toInt32();
                         return Value();
                     })
                .method("Fail", 3, {},
                        [](Counter&, Args) -> Value { throw std::runtime_error("broken"); })
                .build("Counter", "TestComponent");
        return info;
    }

private:
    std::int32_t value_ = 0;
};

automation::FactoryOf<Counter> factory;

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId,
                                                      automation::ClassFactory** out)
{
    if (std::string_view(classId) != kClassId)
        return automation::ResultClassNotAvailable;
    *out = &factory;
    return automation::ResultOk;
}

AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer()
{
    automation::registry::unregisterClass(TEST_PROG_ID);
    return automation::ResultOk;
}

#if REGISTRATION != 4  // variant 4 has no DllRegisterServer at all
AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
#if REGISTRATION == 1
    return automation::ResultRegistrationFailed;
#elif REGISTRATION == 2
    std::this_thread::sleep_for(std::chrono::hours(1));
#elif REGISTRATION == 3
    std::abort();
#endif
    automation::registry::ClassRegistration entry;
    entry.progId = TEST_PROG_ID;
    entry.classId = kClassId;
    entry.libraryPath = automation::libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)).string();
    automation::registry::registerClass(entry);
    return automation::ResultOk;
}
#endif
