#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace automation {

class Object;
// Counting goes through these so that a reference to an object can be held where the
// object's class is not yet complete.
__attribute__((visibility("default"))) void retain(const Object* object) noexcept;
__attribute__((visibility("default"))) void releaseRef(const Object* object) noexcept;

// Intrusive reference counting, as component objects count their own references.
class RefCounted {
public:
    void addRef() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    long refCount() const noexcept { return count_.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

private:
    mutable std::atomic<long> count_{0};
};

// A counted reference; empty is "Nothing".
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) { if (p_) retain(p_); }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get()))
    {
    }
    ~Ref() { if (p_) releaseRef(p_); }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

template <typename T, typename... Args>
Ref<T> make(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace automation
