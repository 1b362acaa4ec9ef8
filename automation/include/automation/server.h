#pragma once

// What a component library needs to be created by programmatic identifier, and what the
// runtime does to create it.

#include "automation/object.h"
#include "automation/registry.h"
#include "automation/value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace automation {

// Result codes of the four standard entry points.
inline constexpr std::int32_t ResultOk = 0;
inline constexpr std::int32_t ResultFalse = 1;
inline constexpr std::int32_t ResultClassNotAvailable = -2147221231;  // 0x80040111
inline constexpr std::int32_t ResultRegistrationFailed = -2147220990; // 0x80040202

// The class object that DllGetClassObject hands out: it makes instances of one class.
class AUTOMATION_API ClassFactory {
public:
    virtual ~ClassFactory();
    virtual Ref<Object> createInstance() = 0;
};

template <typename T>
class FactoryOf final : public ClassFactory {
public:
    Ref<Object> createInstance() override { return make<T>(); }
};

// The entry points every component library exports with C linkage, and nothing else:
//   std::int32_t DllRegisterServer();
//   std::int32_t DllUnregisterServer();
//   std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** factory);
//   std::int32_t DllCanUnloadNow();
using DllRegisterServerFn = std::int32_t();
using DllGetClassObjectFn = std::int32_t(const char* classId, ClassFactory** factory);
#define AUTOMATION_ENTRY_POINT extern "C" __attribute__((visibility("default")))

// One class a component library serves: what its registration records (the library path is
// filled in by registerServedClasses) and the class object that makes its instances.
struct ServedClass {
    registry::ClassRegistration registration;
    ClassFactory* factory = nullptr;
};

// What the four entry points of a library do with the classes it serves; a library's own entry
// points only hand its list over. Registration failures become ResultRegistrationFailed, since
// nothing may be thrown across the C entry points.
AUTOMATION_API std::int32_t classObjectOf(std::span<const ServedClass> classes, const char* classId,
                                          ClassFactory** factory);
AUTOMATION_API std::int32_t registerServedClasses(std::span<const ServedClass> classes,
                                                  const void* addressInLibrary);
AUTOMATION_API std::int32_t unregisterServedClasses(std::span<const ServedClass> classes);

// A component library's four entry points, serving `classes` (a container of ServedClass): the
// one way to write them. The library stays loaded once loaded.
#define AUTOMATION_SERVE_CLASSES(classes)                                                              \
    AUTOMATION_ENTRY_POINT std::int32_t DllGetClassObject(const char* classId, automation::ClassFactory** out) \
    {                                                                                                  \
        return automation::classObjectOf(classes, classId, out);                                       \
    }                                                                                                  \
    AUTOMATION_ENTRY_POINT std::int32_t DllCanUnloadNow() { return automation::ResultFalse; }          \
    AUTOMATION_ENTRY_POINT std::int32_t DllRegisterServer()                                            \
    {                                                                                                  \
        return automation::registerServedClasses(classes, reinterpret_cast<const void*>(&DllRegisterServer)); \
    }                                                                                                  \
    AUTOMATION_ENTRY_POINT std::int32_t DllUnregisterServer() { return automation::unregisterServedClasses(classes); }

// The path of the library that holds `addressInLibrary` (a function or variable of it), so a
// library can register where it lies and find files beside itself.
AUTOMATION_API std::filesystem::path libraryPathOf(const void* addressInLibrary);

// Creation by programmatic identifier: looks the class up in the registry, loads its library
// once (it stays loaded) and asks its class object for an instance. Whatever is missing fails
// with CannotCreateObject (429), naming the identifier.
AUTOMATION_API Ref<Object> createObject(std::string_view progId);

// Registers the library at `path` by calling its DllRegisterServer in a helper process, so
// that a library that hangs or crashes cannot take the caller down. Never raises; the result:
//   4 ran to its end within the time limit and returned a success code (0 or above)
//   ResultRegistrationFailed: ran to its end but returned a failure code (below 0); counting
//     that as registered would report a failure as success
//   3 still running after `timeoutMs`; the helper was ended
//   2 loaded, but has no DllRegisterServer
//   1 the library failed to load
//   7 the path was empty
//   0 no helper could be started
//   51 the helper died (the registration crashed); any other: a run-time error number
AUTOMATION_API std::int32_t RegisterServer(std::string_view szPath, int timeoutMs = 10000);

// The same, calling DllUnregisterServer.
AUTOMATION_API std::int32_t UnregisterServer(std::string_view szPath, int timeoutMs = 10000);

}  // namespace automation
