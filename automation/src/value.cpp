#include "automation/value.h"

#include "automation/error.h"
#include "ascii.h"
#include "number.h"
#include "automation/object.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace automation {

namespace {

// The runtime names no source of its own: a member call gives what it raises the class's
// source, and the program shows its own name for the rest.
constexpr std::string_view kSource = "";

// Raised for kinds a conversion has no rule for, such as an Object or Array asked for a number.
[[noreturn]] void mismatch() { raise(TypeMismatch, kSource); }

std::string formatDouble(double v)
{
    // Integral values below 1e15 in size print as plain integers, so 3.0 gives "3"; others, such
    // as 2.5 or 1e15, take to_chars's shortest round-trip form.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, end);
}

}  // namespace

Value::Value(Ref<Object> v) : data_(std::move(v)) {}

bool Value::isNumeric() const
{
    switch (type()) {
    case Type::Boolean: case Type::Int16: case Type::Int32: case Type::Single: case Type::Double:
        return true;
    default:
        return false;
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case Type::Empty: return 0.0;
    case Type::Null: raise(InvalidUseOfNull, kSource);
    // True counts as -1 and False as 0.
    case Type::Boolean: return std::get<Boolean>(data_).value ? -1.0 : 0.0;
    case Type::Int16: return std::get<std::int16_t>(data_);
    case Type::Int32: return std::get<std::int32_t>(data_);
    case Type::Single: return std::get<float>(data_);
    case Type::Double: return std::get<double>(data_);
    case Type::String: {
        // The strings "True" and "False" in any letter case read as those same numbers before any
        // other text is read as a number.
        const std::string lower = lowerAscii(std::get<std::string>(data_));
        if (lower == "true")
            return -1.0;
        if (lower == "false")
            return 0.0;
        return readWholeNumber(std::get<std::string>(data_));
    }
    default: mismatch();
    }
}

bool Value::toBool() const
{
    if (type() == Type::Boolean)
        return std::get<Boolean>(data_).value;
    // Every other kind is true when its number is nonzero: the string "False" gives 0 and so
    // false, Empty gives false, and Null raises.
    return toDouble() != 0.0;
}

std::int32_t Value::toInt32() const
{
    switch (type()) {
    case Type::Int16: return std::get<std::int16_t>(data_);
    case Type::Int32: return std::get<std::int32_t>(data_);
    default: return roundToInt32(toDouble());
    }
}

std::int16_t Value::toInt16() const
{
    const std::int32_t v = toInt32();
    // For example 40000 fits toInt32 but raises Overflow here.
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        raise(Overflow, kSource);
    return static_cast<std::int16_t>(v);
}

float Value::toSingle() const
{
    const double v = toDouble();
    // Only finite values beyond float's range overflow, so 1e39 raises while infinity and NaN
    // convert as they are.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        raise(Overflow, kSource);
    return static_cast<float>(v);
}

std::string Value::toString() const
{
    switch (type()) {
    case Type::Empty: return {};
    case Type::Null: raise(InvalidUseOfNull, kSource);
    case Type::Boolean: return std::get<Boolean>(data_).value ? "True" : "False";
    case Type::Int16: return std::to_string(std::get<std::int16_t>(data_));
    case Type::Int32: return std::to_string(std::get<std::int32_t>(data_));
    // A float is formatted as a float so that its shortest form survives: 0.1f gives "0.1", not
    // the digits of its widened double.
    case Type::Single: {
        char buf[32];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<float>(data_));
        (void)ec;
        return std::string(buf, end);
    }
    case Type::Double: return formatDouble(std::get<double>(data_));
    case Type::String: return std::get<std::string>(data_);
    default: mismatch();
    }
}

Ref<Object> Value::toObject() const
{
    if (type() != Type::Object)
        mismatch();
    return std::get<Ref<Object>>(data_);
}

const Array& Value::toArray() const
{
    if (type() != Type::Array)
        mismatch();
    return std::get<Array>(data_);
}

namespace {

Object& target(const Value& v)
{
    // Checked before toObject so that a non-object raises ObjectNotSet rather than toObject's
    // TypeMismatch; a null reference raises the same.
    if (!v.isObject())
        raise(ObjectNotSet, kSource);
    Ref<Object> obj = v.toObject();
    if (!obj)
        raise(ObjectNotSet, kSource);
    return *obj;
}

Value invokeOn(const Value& v, std::string_view member, CallKind kind, std::vector<Value> args)
{
    // Keep the object alive for the whole call, even if the call drops the last other reference.
    Ref<Object> keep = v.isObject() ? v.toObject() : Ref<Object>();
    return target(v).invoke(member, kind, args);
}

}  // namespace

Value Value::call(std::string_view member, std::initializer_list<Value> args) const
{
    return invokeOn(*this, member, CallKind::Method, args);
}

Value Value::get(std::string_view property, std::initializer_list<Value> args) const
{
    return invokeOn(*this, property, CallKind::Get, args);
}

void Value::let(std::string_view property, Value value) const
{
    invokeOn(*this, property, CallKind::Let, {std::move(value)});
}

void Value::set(std::string_view property, Value object) const
{
    // Set takes only an object, so anything else fails here with TypeMismatch before the target is
    // even checked.
    if (!object.isObject())
        raise(TypeMismatch, kSource);
    invokeOn(*this, property, CallKind::Set, {std::move(object)});
}

// Compares the held variants, so values of different kinds are never equal: Value(6) and
// Value(6.0) differ.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

}  // namespace automation
