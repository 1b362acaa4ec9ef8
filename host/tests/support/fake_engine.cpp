// A stand-in for the imaging engine with the two classes that connecting to it needs. The
// tests register either class, both or neither, to make a healthy, a half-registered or a
// missing engine.
#include "automation/server.h"

#include <string_view>

namespace {

constexpr std::string_view applicationClassId = "{0FA4E9C2-3B71-4D0E-8C55-7A1F00000001}";
constexpr std::string_view pngSaveOptionsClassId = "{0FA4E9C2-3B71-4D0E-8C55-7A1F00000002}";

class Application : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        using namespace automation;
        static const TypeInfo info = MemberTable<Application>()
                                         .get("Name", 1, [](Application&, Args) { return Value("fake engine"); })
                                         .build("Application", "FakeEngine");
        return info;
    }
};

class PNGSaveOptions : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override
    {
        using namespace automation;
        static const TypeInfo info = MemberTable<PNGSaveOptions>().build("PNGSaveOptions", "FakeEngine");
        return info;
    }
};

automation::FactoryOf<Application> applicationFactory;
automation::FactoryOf<PNGSaveOptions> pngSaveOptionsFactory;

}  // namespace

AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** out)
{
    if (classId == applicationClassId)
        *out = &applicationFactory;
    else if (classId == pngSaveOptionsClassId)
        *out = &pngSaveOptionsFactory;
    else
        return automation::ResultClassNotAvailable;
    return automation::ResultOk;
}
