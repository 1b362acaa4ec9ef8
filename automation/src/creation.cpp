#include "automation/error.h"
#include "automation/registry.h"
#include "automation/server.h"

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

namespace automation {

namespace {

// Libraries stay loaded once loaded: objects and class objects of theirs may live anywhere.
void* loadOnce(const std::string& path, std::string& error)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(path); it != loaded.end())
        return it->second;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : path;
        return nullptr;
    }
    loaded.emplace(path, handle);
    return handle;
}

// The description carries the real reason (the registry's own error with its file and line,
// the loader's message), since whoever shows the failure has nothing else to go by.
[[noreturn]] void cannotCreate(std::string_view progId, std::string_view why)
{
    std::string text = standardDescription(CannotCreateObject) + "：“" + std::string(progId) + "”";
    if (!why.empty())
        text += "（" + std::string(why) + "）";
    raise(CannotCreateObject, "", text);
}

std::string inQuotes(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

}  // namespace

ClassFactory::~ClassFactory() = default;

Ref<Object> createObject(std::string_view progId)
{
    std::optional<registry::ClassLocation> where;
    try {
        where = registry::findClass(progId);
    } catch (const Error& e) {
        cannotCreate(progId, e.description());
    }
    if (!where)
        cannotCreate(progId, "这个类没有注册");

    const std::string& path = where->libraryPath;
    std::string loadError;
    void* library = loadOnce(path, loadError);
    if (!library)
        cannotCreate(progId, "无法加载部件库" + inQuotes(path) + "：" + loadError);
    auto* getClassObject =
        reinterpret_cast<DllGetClassObjectFn*>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject)
        cannotCreate(progId, "部件库" + inQuotes(path) + "没有导出 DllGetClassObject");

    ClassFactory* factory = nullptr;
    if (getClassObject(where->classId.c_str(), &factory) != ResultOk || !factory)
        cannotCreate(progId, "部件库" + inQuotes(path) + "不提供类 " + where->classId);
    Ref<Object> object = factory->createInstance();
    if (!object)
        cannotCreate(progId, "部件库" + inQuotes(path) + "没有创建出对象");
    return object;
}

}  // namespace automation
