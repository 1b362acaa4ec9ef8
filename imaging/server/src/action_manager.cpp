/*
 * Turns four-character codes into numbers and back, and gives scripts the Put and Get members of
 * descriptors, references and lists. Each Put method wraps its arguments in an ActionValue of the
 * matching DescType and stores it through put, which replaces a key already present. Each typed
 * Get method reads through expect, which raises InvalidArgument when the key is missing or holds
 * another type. References and lists only append, and their readers take a 0-based index, so an
 * index outside the elements raises SubscriptOutOfRange. Each typeInfo builds its member table
 * once, in a function-local static.
 */
#include "action_manager.h"

#include "automation/error.h"

namespace imaging::server {

using automation::Args;
using automation::AutoId;
using automation::MemberTable;
using automation::Ref;
using automation::TypeInfo;
using automation::Value;

namespace {

// Source name passed with every error raised in this file.
constexpr const char* kSource = "Photoshop";

// Marked noreturn, so callers such as expect can go on after the call as if the check had passed.
[[noreturn]] void invalid(const std::string& what) { automation::raise(automation::InvalidArgument, kSource, what); }

// The editor's numbers for the kinds of descriptor values.
std::int32_t typeNumber(DescType type)
{
    // The numbers GetType returns to scripts. DescType's declaration order differs (Reference is
    // its first enumerator), so a cast would give other numbers; the switch maps each kind
    // explicitly, and the 0 after it is reached only for a value outside the nine enumerators.
    switch (type) {
    case DescType::Integer: return 1;
    case DescType::Double: return 2;
    case DescType::UnitDouble: return 3;
    case DescType::String: return 4;
    case DescType::Boolean: return 5;
    case DescType::List: return 6;
    case DescType::Object: return 7;
    case DescType::Enumerated: return 8;
    case DescType::Reference: return 9;
    }
    return 0;
}

// Names of the value kinds, used in expect's message when a key holds the wrong type.
const char* typeName(DescType type)
{
    switch (type) {
    case DescType::Integer: return "整数";
    case DescType::Double: return "双精度数";
    case DescType::UnitDouble: return "带单位的双精度数";
    case DescType::String: return "字符串";
    case DescType::Boolean: return "布尔值";
    case DescType::List: return "列表";
    case DescType::Object: return "对象";
    case DescType::Enumerated: return "枚举值";
    case DescType::Reference: return "引用";
    }
    return "";
}

// Takes the argument as an automation object and checks its dynamic class. Anything of another
// class raises TypeMismatch, so object, list and reference fields filled by the Put methods always
// hold the class their type promises.
template <typename T>
Ref<T> expectObject(const Value& v)
{
    Ref<automation::Object> object = v.toObject();
    auto* typed = dynamic_cast<T*>(object.get());
    if (!typed)
        automation::raise(automation::TypeMismatch, kSource);
    return Ref<T>(typed);
}

// Used by PutDouble and PutUnitDouble; a Double keeps unit 0 in classOrUnitOrEnumType.
ActionValue number(DescType type, double v, std::int32_t unit = 0)
{
    ActionValue value;
    value.type = type;
    value.number = v;
    value.classOrUnitOrEnumType = unit;
    return value;
}

}  // namespace

// Each byte is widened through unsigned char, so a byte of 0x80 or more does not sign-extend into
// the bytes before it. Shifting happens in uint32 to stay clear of signed overflow. A code whose
// first byte is 0x80 or more becomes a negative int32. The size check counts bytes, so one
// multi-byte UTF-8 character counts as several.
std::int32_t charIdToTypeId(std::string_view code)
{
    if (code.size() != 4)
        invalid("四字符代码必须正好是四个字符: \"" + std::string(code) + "\"");
    std::uint32_t id = 0;
    for (char c : code)
        id = (id << 8) | static_cast<unsigned char>(c);
    return static_cast<std::int32_t>(id);
}

// Emits the high byte first, the inverse of charIdToTypeId: 0x4C797220 gives "Lyr ". Every int32
// yields exactly four bytes, non-printing ones included.
std::string typeIdToCharId(std::int32_t id)
{
    const auto u = static_cast<std::uint32_t>(id);
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code += static_cast<char>((u >> shift) & 0xFF);
    return code;
}

// Linear search over the keys. A key put again keeps its original position, so keyAt reports keys
// in the order they were first put.
void ActionDescriptor::put(std::int32_t key, ActionValue value)
{
    for (auto& field : fields_)
        if (field.first == key) {
            field.second = std::move(value);
            return;
        }
    fields_.emplace_back(key, std::move(value));
}

// Index is the position in first-put order; anything at or past count() raises
// SubscriptOutOfRange.
std::int32_t ActionDescriptor::keyAt(std::size_t index) const
{
    if (index >= fields_.size())
        automation::raise(automation::SubscriptOutOfRange, kSource);
    return fields_[index].first;
}

// The pointer aims into fields_, so a later put that appends may reallocate the vector and leave
// it dangling.
const ActionValue* ActionDescriptor::find(std::int32_t key) const
{
    for (const auto& field : fields_)
        if (field.first == key)
            return &field.second;
    return nullptr;
}

// On a mismatch the message names the key and both kinds, e.g. a key expected as 整数 that holds
// 字符串.
const ActionValue& ActionDescriptor::expect(std::int32_t key, DescType type) const
{
    const ActionValue* value = find(key);
    if (!value)
        invalid("描述符缺少键 \"" + typeIdToCharId(key) + "\"");
    if (value->type != type)
        invalid("描述符的键 \"" + typeIdToCharId(key) + "\" 应为" + typeName(type) + "，实为" +
                typeName(value->type));
    return *value;
}

const TypeInfo& ActionDescriptor::typeInfo() const
{
    using D = ActionDescriptor;
    // Built on the first call and shared by every descriptor; each lambda receives the descriptor
    // it was called on as D&.
    static const TypeInfo info =
        MemberTable<D>()
            .method("PutReference", AutoId, {{"key"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::Reference;
                        // Only an ActionReference is accepted; expectObject raises TypeMismatch
                        // for any other object.
                        v.reference = expectObject<ActionReference>(a[1]);
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .method("PutObject", AutoId, {{"key"}, {"classID"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::Object;
                        // The class code goes into classOrUnitOrEnumType, where GetObjectType and
                        // the action readers look for it.
                        v.classOrUnitOrEnumType = a[1].toInt32();
                        v.object = expectObject<ActionDescriptor>(a[2]);
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .method("PutUnitDouble", AutoId, {{"key"}, {"unitID"}, {"value"}},
                    [](D& d, Args a) {
                        // Arguments come as key, unit, value, so a[2] is the number and a[1] the
                        // unit code.
                        d.put(a[0].toInt32(), number(DescType::UnitDouble, a[2].toDouble(), a[1].toInt32()));
                        return Value();
                    })
            .method("PutDouble", AutoId, {{"key"}, {"value"}},
                    [](D& d, Args a) {
                        d.put(a[0].toInt32(), number(DescType::Double, a[1].toDouble()));
                        return Value();
                    })
            .method("PutInteger", AutoId, {{"key"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::Integer;
                        // Stored as a 32-bit integer; the conversion's own checks apply to values
                        // beyond that range.
                        v.integer = a[1].toInt32();
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .method("PutBoolean", AutoId, {{"key"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::Boolean;
                        // Kept in the integer field as 1 or 0; GetBoolean treats any nonzero value
                        // as true.
                        v.integer = a[1].toBool() ? 1 : 0;
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .method("PutString", AutoId, {{"key"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::String;
                        // The text is stored as converted; an empty string is kept like any other.
                        v.text = a[1].toString();
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .method("PutEnumerated", AutoId, {{"key"}, {"enumType"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::Enumerated;
                        // The enumeration's type code and its value are kept apart, so readers can
                        // check the type before looking at the value.
                        v.classOrUnitOrEnumType = a[1].toInt32();
                        v.enumValue = a[2].toInt32();
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .method("PutList", AutoId, {{"key"}, {"value"}},
                    [](D& d, Args a) {
                        ActionValue v;
                        v.type = DescType::List;
                        // Only an ActionList is accepted; the list is shared with the caller
                        // rather than rebuilt element by element.
                        v.list = expectObject<ActionList>(a[1]);
                        d.put(a[0].toInt32(), std::move(v));
                        return Value();
                    })
            .get("Count", AutoId, [](D& d, Args) { return Value(static_cast<std::int32_t>(d.count())); })
            .method("GetKey", AutoId, {{"index"}},
                    [](D& d, Args a) {
                        // A negative index is refused here, before it would be cast to size_t;
                        // keyAt checks the upper bound.
                        const std::int32_t i = a[0].toInt32();
                        if (i < 0)
                            automation::raise(automation::SubscriptOutOfRange, kSource);
                        return Value(d.keyAt(static_cast<std::size_t>(i)));
                    })
            .method("HasKey", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(automation::Boolean{d.find(a[0].toInt32()) != nullptr}); })
            .method("GetType", AutoId, {{"key"}},
                    [](D& d, Args a) {
                        // Reports the kind through typeNumber, e.g. 9 for a reference; a missing
                        // key raises the same message expect uses.
                        const ActionValue* v = d.find(a[0].toInt32());
                        if (!v)
                            invalid("描述符缺少键 \"" + typeIdToCharId(a[0].toInt32()) + "\"");
                        return Value(typeNumber(v->type));
                    })
            .method("GetInteger", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::Integer).integer); })
            .method("GetBoolean", AutoId, {{"key"}},
                    [](D& d, Args a) {
                        return Value(automation::Boolean{d.expect(a[0].toInt32(), DescType::Boolean).integer != 0});
                    })
            .method("GetDouble", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::Double).number); })
            .method("GetUnitDoubleValue", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::UnitDouble).number); })
            .method("GetUnitDoubleType", AutoId, {{"key"}},
                    [](D& d, Args a) {
                        // Returns the unit code, the number charIdToTypeId gives for "#Pxl" for
                        // example.
                        return Value(d.expect(a[0].toInt32(), DescType::UnitDouble).classOrUnitOrEnumType);
                    })
            .method("GetString", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::String).text); })
            .method("GetEnumerationType", AutoId, {{"key"}},
                    [](D& d, Args a) {
                        return Value(d.expect(a[0].toInt32(), DescType::Enumerated).classOrUnitOrEnumType);
                    })
            .method("GetEnumerationValue", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::Enumerated).enumValue); })
            .method("GetObjectType", AutoId, {{"key"}},
                    [](D& d, Args a) {
                        return Value(d.expect(a[0].toInt32(), DescType::Object).classOrUnitOrEnumType);
                    })
            .method("GetObjectValue", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::Object).object); })
            .method("GetList", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::List).list); })
            .method("GetReference", AutoId, {{"key"}},
                    [](D& d, Args a) { return Value(d.expect(a[0].toInt32(), DescType::Reference).reference); })
            .build("ActionDescriptor", kSource);
    // Returned by reference: the static outlives every call.
    return info;
}

const TypeInfo& ActionReference::typeInfo() const
{
    using R = ActionReference;
    // Readers address the elements by their 0-based position, first put first.
    auto element = [](R& r, const Value& index) -> const ReferenceElement& {
        // The bounds are compared in int32 before the index is used, so -1 and any index of size()
        // or more raise SubscriptOutOfRange; with two elements only 0 and 1 pass.
        const std::int32_t i = index.toInt32();
        if (i < 0 || i >= static_cast<std::int32_t>(r.elements().size()))
            automation::raise(automation::SubscriptOutOfRange, kSource);
        return r.elements()[static_cast<std::size_t>(i)];
    };
    static const TypeInfo info =
        MemberTable<R>()
            .method("PutProperty", AutoId, {{"desiredClass"}, {"value"}},
                    [](R& r, Args a) {
                        // A property element leaves its enumerated fields at 0.
                        r.add({ReferenceElement::Form::Property, a[0].toInt32(), a[1].toInt32(), 0, 0});
                        return Value();
                    })
            .method("PutEnumerated", AutoId, {{"desiredClass"}, {"enumType"}, {"value"}},
                    [](R& r, Args a) {
                        // An enumerated element leaves its property field at 0.
                        r.add({ReferenceElement::Form::Enumerated, a[0].toInt32(), 0, a[1].toInt32(),
                               a[2].toInt32()});
                        return Value();
                    })
            .get("Count", AutoId, [](R& r, Args) { return Value(static_cast<std::int32_t>(r.elements().size())); })
            .method("GetDesiredClass", AutoId, {{"index"}},
                    [element](R& r, Args a) { return Value(element(r, a[0]).desiredClass); })
            .method("GetProperty", AutoId, {{"index"}},
                    [element](R& r, Args a) { return Value(element(r, a[0]).property); })
            .method("GetEnumeratedType", AutoId, {{"index"}},
                    [element](R& r, Args a) { return Value(element(r, a[0]).enumType); })
            .method("GetEnumeratedValue", AutoId, {{"index"}},
                    [element](R& r, Args a) { return Value(element(r, a[0]).enumValue); })
            .build("ActionReference", kSource);
    return info;
}

const TypeInfo& ActionList::typeInfo() const
{
    using L = ActionList;
    // Same bounds rule as for references: 0-based, checked in int32, anything outside raising
    // SubscriptOutOfRange.
    auto item = [](L& l, const Value& index) -> const ActionValue& {
        const std::int32_t i = index.toInt32();
        if (i < 0 || i >= static_cast<std::int32_t>(l.items().size()))
            automation::raise(automation::SubscriptOutOfRange, kSource);
        return l.items()[static_cast<std::size_t>(i)];
    };
    static const TypeInfo info =
        MemberTable<L>()
            .method("PutObject", AutoId, {{"classID"}, {"value"}},
                    [](L& l, Args a) {
                        // The only Put member of a list, so scripts can add objects alone; other
                        // kinds reach a list only through add from C++.
                        ActionValue v;
                        v.type = DescType::Object;
                        v.classOrUnitOrEnumType = a[0].toInt32();
                        // The item must be an ActionDescriptor; the class code goes into
                        // classOrUnitOrEnumType for GetObjectType.
                        v.object = expectObject<ActionDescriptor>(a[1]);
                        l.add(std::move(v));
                        return Value();
                    })
            .get("Count", AutoId, [](L& l, Args) { return Value(static_cast<std::int32_t>(l.items().size())); })
            .method("GetType", AutoId, {{"index"}}, [item](L& l, Args a) { return Value(typeNumber(item(l, a[0]).type)); })
            .method("GetObjectType", AutoId, {{"index"}},
                    [item](L& l, Args a) { return Value(item(l, a[0]).classOrUnitOrEnumType); })
            .method("GetObjectValue", AutoId, {{"index"}},
                    [item](L& l, Args a) { return Value(item(l, a[0]).object); })
            .build("ActionList", kSource);
    // Built once, like the descriptor and reference tables.
    return info;
}

}  // namespace imaging::server
