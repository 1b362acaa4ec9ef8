#pragma once

#include "automation/export.h"
#include "automation/ref.h"
#include "automation/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// How a member is called late-bound.
enum class CallKind {
    Method,       // obj.Member args
    Get,          // x = obj.Property
    Let,          // obj.Property = value
    Set,          // Set obj.Property = object
};

// A dispatch id for members whose number nobody relies on: the class numbers them itself.
inline constexpr std::int32_t AutoId = INT32_MIN;

struct Param {
    std::string_view name;
    bool byRef = false;
    bool optional = false;
};

// The arguments of one late-bound call, already checked against the member's declaration:
// there are exactly as many as the member declares, omitted optional ones being Empty.
// For Let and Set the new value is `value()`, after the declared index arguments.
class Args {
public:
    explicit Args(std::span<Value> values) : values_(values) {}
    Value& operator[](std::size_t i) const { return values_[i]; }
    std::size_t size() const { return values_.size(); }
    Value& value() const { return values_.back(); }

private:
    std::span<Value> values_;
};

class Object;

// One member of a class, declared once: it serves both binding by name and the type
// information that lists the members.
struct Member {
    std::string name;
    std::int32_t dispId = 0;
    CallKind kind = CallKind::Method;
    std::vector<Param> params;  // for Let and Set, the last one is the assigned value
    std::function<Value(Object&, Args)> handler;
};

// The type information of a class: its name, the component it comes from (the source that
// its errors carry) and its members in slot order.
class AUTOMATION_API TypeInfo {
public:
    TypeInfo(std::string className, std::string source, std::vector<Member> members);

    const std::string& className() const { return className_; }
    const std::string& source() const { return source_; }
    const std::vector<Member>& members() const { return members_; }

    // The dispatch id of a member name, without regard to case; ObjectDoesNotSupportMember
    // (438) when no member has that name.
    std::int32_t idOfName(std::string_view name) const;
    // The member that answers a call; a method also answers a property read and the reverse,
    // as late-bound callers cannot tell them apart.
    const Member* find(std::int32_t dispId, CallKind kind) const;

private:
    std::string className_;
    std::string source_;
    std::vector<Member> members_;
    struct Index;
    std::shared_ptr<const Index> index_;
};

// Builds a class's member table with handlers typed on the class itself.
template <typename T>
class MemberTable {
public:
    using Handler = std::function<Value(T&, Args)>;

    MemberTable& method(std::string_view name, std::int32_t dispId, std::vector<Param> params,
                        Handler fn)
    {
        return add(name, dispId, CallKind::Method, std::move(params), std::move(fn));
    }
    MemberTable& get(std::string_view name, std::int32_t dispId, Handler fn,
                     std::vector<Param> params = {})
    {
        return add(name, dispId, CallKind::Get, std::move(params), std::move(fn));
    }
    MemberTable& let(std::string_view name, std::int32_t dispId, Param value, Handler fn)
    {
        return add(name, dispId, CallKind::Let, {value}, std::move(fn));
    }
    MemberTable& set(std::string_view name, std::int32_t dispId, Param value, Handler fn)
    {
        return add(name, dispId, CallKind::Set, {value}, std::move(fn));
    }

    TypeInfo build(std::string className, std::string source)
    {
        return TypeInfo(std::move(className), std::move(source), std::move(members_));
    }

private:
    MemberTable& add(std::string_view name, std::int32_t dispId, CallKind kind,
                     std::vector<Param> params, Handler fn)
    {
        members_.push_back(Member{std::string(name), dispId, kind, std::move(params),
                                  [fn = std::move(fn)](Object& self, Args args) {
                                      return fn(static_cast<T&>(self), args);
                                  }});
        return *this;
    }
    std::vector<Member> members_;
};

// A component object: reference-counted and callable late-bound by member name.
class AUTOMATION_API Object : public RefCounted {
public:
    ~Object() override;
    virtual const TypeInfo& typeInfo() const = 0;

    // Late-bound call. Whatever the member raises reaches the caller as automation::Error,
    // carrying this class's source when the error names none.
    Value invoke(std::string_view name, CallKind kind, std::span<Value> args);
    Value invoke(std::int32_t dispId, CallKind kind, std::span<Value> args);
};

}  // namespace automation
