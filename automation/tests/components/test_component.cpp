// A small component library for the runtime's tests. One source, built in several variants
// that differ only in what DllRegisterServer does (REGISTRATION: returns, fails, hangs,
// crashes, or is missing).
#include "automation/error.h"
#include "automation/server.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// An automation object holding one 32-bit counter; every call reaches it through the TypeInfo
// below, which maps member names and dispatch numbers to the lambdas.
class Counter : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        using namespace automation;
        // Built once, on the first call, and shared by every Counter; the get and let of Value
        // share dispatch number 2, so one number serves both reading and assigning.
        static const TypeInfo info =
            MemberTable<Counter>()
                .method("Increment", 1, {{"By", false, true}},
                        [](Counter& c, Args a) {
                            // The optional By argument arrives empty when left out, so Increment()
                            // adds 1 and Increment(5) adds 5; starting from 0 those give 1, then
                            // 6.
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

// One factory for the single served class; kClasses hands out its address.
automation::FactoryOf<Counter> factory;

// The ProgId comes from the TEST_PROG_ID build definition, while the class identifier is fixed.
const std::array<automation::ServedClass, 1> kClasses{{
    {{.progId = TEST_PROG_ID, .classId = "{6F1C2A77-3D0B-4C55-9E0A-2B7D8C1E5A01}"}, &factory},
}};

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId,
                                                      automation::ClassFactory** out)
{
    return automation::classObjectOf(kClasses, classId, out);
}

// Always answers ResultFalse, so the library never reports itself ready to unload.
AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }

AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer() { return automation::unregisterServedClasses(kClasses); }

#if REGISTRATION != 4  // variant 4 has no DllRegisterServer at all
AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()
{
#if REGISTRATION == 1
    return automation::ResultRegistrationFailed;
#elif REGISTRATION == 2
    // Variant 2 blocks for an hour before falling through to registration.
    std::this_thread::sleep_for(std::chrono::hours(1));
#elif REGISTRATION == 3
    std::abort();
#endif
    // Reached by the variants with no early exit, and by variant 2 only after its sleep; the
    // function's own address is passed along with the class table.
    return automation::registerServedClasses(kClasses, reinterpret_cast<const void*>(&DllRegisterServer));
}
#endif
