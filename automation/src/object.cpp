/*
 * Gives each class's members dispatch ids, resolves names and ids to member entries, and runs
 * late-bound calls against them. TypeInfo builds a case-folded name index once, at construction.
 * Object::invoke looks the member up, checks the argument count against its parameters, pads
 * missing optional arguments and calls the handler. Any exception thrown by the handler leaves
 * invoke as an Error that carries the class's source. ControlWrapper's table is also defined here.
 */
#include "automation/object.h"

#include "automation/error.h"
#include "ascii.h"

#include <exception>
#include <new>
#include <unordered_map>

namespace automation {

struct TypeInfo::Index {
    std::unordered_map<std::string, std::int32_t> idByName;  // lower-case name -> dispatch id
};

TypeInfo::TypeInfo(std::string className, std::string source, std::vector<Member> members)
    : className_(std::move(className)), source_(std::move(source)), members_(std::move(members))
{
    auto index = std::make_shared<Index>();
    std::int32_t nextAutoId = 1;
    for (Member& m : members_) {
        const std::string key = lowerAscii(m.name);
        auto known = index->idByName.find(key);
        if (m.dispId == AutoId)
            m.dispId = known != index->idByName.end() ? known->second : 0x10000 + nextAutoId++;
        index->idByName.emplace(key, m.dispId);
    }
    index_ = std::move(index);
}

std::int32_t TypeInfo::idOfName(std::string_view name) const
{
    auto it = index_->idByName.find(lowerAscii(name));
    if (it == index_->idByName.end())
        raise(ObjectDoesNotSupportMember, source_,
              standardDescription(ObjectDoesNotSupportMember) + "：" + className_ + "." +
                  std::string(name));
    return it->second;
}

const Member* TypeInfo::find(std::int32_t dispId, CallKind kind) const
{
    const Member* readable = nullptr;
    for (const Member& m : members_) {
        if (m.dispId != dispId)
            continue;
        if (m.kind == kind)
            return &m;
        // When no exact kind exists, a request for a method or a property read is answered by a
        // member of the other of those two kinds, so Count may be called as a method; Let and Set
        // need an exact match.
        const bool reading = kind == CallKind::Method || kind == CallKind::Get;
        if (reading && (m.kind == CallKind::Method || m.kind == CallKind::Get))
            readable = &m;
    }
    return readable;
}

Object::~Object() = default;

void retain(const Object* object) noexcept { object->addRef(); }
void releaseRef(const Object* object) noexcept { object->release(); }

Value Object::invoke(std::string_view name, CallKind kind, std::span<Value> args)
{
    return invoke(typeInfo().idOfName(name), kind, args);
}

Value Object::invoke(std::int32_t dispId, CallKind kind, std::span<Value> args)
{
    const TypeInfo& info = typeInfo();
    const Member* member = info.find(dispId, kind);
    if (!member)
        raise(ObjectDoesNotSupportMember, info.source());

    const std::size_t declared = member->params.size();
    std::size_t required = 0;
    for (const Param& p : member->params)
        if (!p.optional)
            ++required;
    // For an assignment the value comes last; index arguments come first.
    const bool assigning = kind == CallKind::Let || kind == CallKind::Set;
    // An assignment must supply every declared parameter because its last argument is the value
    // being assigned; a read or method call may leave out trailing optional parameters.
    if (args.size() > declared || args.size() < required ||
        (assigning && args.size() != declared))
        raise(WrongArgumentCount, info.source());

    try {
        if (args.size() == declared)
            return member->handler(*this, Args(args));
        // Missing trailing arguments become default-constructed values, so handlers can index
        // every declared parameter.
        std::vector<Value> padded(args.begin(), args.end());
        padded.resize(declared);
        return member->handler(*this, Args(padded));
    } catch (Error& e) {
        // An error raised without a source, such as one from Collection, is thrown again with this
        // class's source filled in.
        if (e.source().empty())
            throw Error(e.number(), e.description(), info.source());
        throw;
    } catch (const std::bad_alloc&) {
        raise(OutOfMemory, info.source());
    } catch (const std::exception& e) {
        raise(AutomationError, info.source(), e.what());
    }
}

}  // namespace automation

#include "automation/control_wrapper.h"

namespace automation {

const TypeInfo& ControlWrapper::typeInfo() const
{
    static const TypeInfo info =
        MemberTable<ControlWrapper>()
            .get("object", AutoId, [](ControlWrapper& w, Args) { return Value(w.controlObject()); })
            .get("Height", AutoId, [](ControlWrapper& w, Args) { return Value(w.heightTwips()); })
            .let("Visible", AutoId, {"Visible"},
                 [](ControlWrapper& w, Args a) {
                     w.setVisible(a.value().toBool());
                     return Value();
                 })
            .build("VBControlExtender", "");
    return info;
}

}  // namespace automation
