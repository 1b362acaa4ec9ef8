#include "automation/handles.h"

#include "automation/error.h"

#include <mutex>
#include <unordered_map>

namespace automation::handles {

namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, Ref<Object>> objects;
    std::unordered_map<const Object*, std::uint32_t> handleOf;
    // Handles are never reused within a run, so a stale one cannot name a newer object.
    std::uint32_t next = 1;
};

Table& table()
{
    static Table t;
    return t;
}

}  // namespace

std::uint32_t acquire(const Ref<Object>& object)
{
    if (!object)
        raise(ObjectNotSet, "");
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (auto it = t.handleOf.find(object.get()); it != t.handleOf.end())
        return it->second;
    const std::uint32_t handle = t.next++;
    t.objects.emplace(handle, object);
    t.handleOf.emplace(object.get(), handle);
    return handle;
}

Ref<Object> find(std::uint32_t handle)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end())
        raise(InvalidArgument, "", "无效的对象句柄：" + std::to_string(handle));
    return it->second;
}

void release(std::uint32_t handle)
{
    Table& t = table();
    Ref<Object> dropped;  // released after the lock, in case its destructor uses the table
    {
        std::lock_guard lock(t.mutex);
        auto it = t.objects.find(handle);
        if (it == t.objects.end())
            return;
        dropped = std::move(it->second);
        t.handleOf.erase(dropped.get());
        t.objects.erase(it);
    }
}

}  // namespace automation::handles
