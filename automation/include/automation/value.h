#pragma once

#include "automation/export.h"
#include "automation/ref.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace automation {

class Object;
class Value;

// A 16-bit automation Boolean: True is -1, False is 0. A type of its own so that a Boolean
// and an integer stay apart when they cross a component boundary.
struct Boolean {
    bool value = false;
    constexpr std::int16_t bits() const { return value ? -1 : 0; }
    friend constexpr bool operator==(Boolean, Boolean) = default;
};
constexpr Boolean True{true};
constexpr Boolean False{false};

struct Empty {
    friend constexpr bool operator==(Empty, Empty) = default;
};
struct Null {
    friend constexpr bool operator==(Null, Null) = default;
};

using Array = std::vector<Value>;

// One automation value: what crosses every late-bound call.
class AUTOMATION_API Value {
public:
    // Scoped enumerators cannot collide with the types of the same names; the compiler's
    // shadowing warning does not know that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum class Type { Empty, Null, Boolean, Int16, Int32, Single, Double, String, Object, Array };
#pragma GCC diagnostic pop

    Value() = default;
    Value(Empty) {}
    Value(Null v) : data_(v) {}
    Value(Boolean v) : data_(v) {}
    Value(bool v) : data_(Boolean{v}) {}
    Value(std::int16_t v) : data_(v) {}
    Value(std::int32_t v) : data_(v) {}
    Value(float v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(Ref<Object> v);
    template <typename T>
        requires std::is_base_of_v<Object, T>
    Value(Ref<T> v) : Value(Ref<Object>(std::move(v)))
    {
    }
    Value(Array v) : data_(std::move(v)) {}
    Value(std::initializer_list<Value> items) : data_(Array(items)) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isObject() const { return type() == Type::Object; }
    bool isNumeric() const;

    // Conversions by the platform's rules. They raise TypeMismatch (13) for what cannot be
    // converted and Overflow (6) for what does not fit.
    bool toBool() const;
    std::int16_t toInt16() const;
    std::int32_t toInt32() const;
    float toSingle() const;
    double toDouble() const;
    std::string toString() const;
    Ref<Object> toObject() const;  // an object reference (possibly Nothing); anything else is 13
    const Array& toArray() const;

    // Late-bound calls on the object this value holds; a value that holds no object fails
    // with ObjectNotSet (91).
    Value call(std::string_view member, std::initializer_list<Value> args = {}) const;
    Value get(std::string_view property, std::initializer_list<Value> args = {}) const;
    void let(std::string_view property, Value value) const;  // assignment by value
    void set(std::string_view property, Value object) const; // set by reference

    friend AUTOMATION_API bool operator==(const Value& a, const Value& b);

private:
    std::variant<Empty, Null, Boolean, std::int16_t, std::int32_t, float, double, std::string,
                 Ref<Object>, Array>
        data_;
};

// The platform's locale-independent reading of a number from text: blanks, tabs and line
// feeds are skipped wherever they stand; then an optional sign, digits, an optional point with
// decimals and an optional exponent; "&H" and "&O" introduce hexadecimal and octal numbers.
// Reading stops at the first other character; text without a number reads as 0.
AUTOMATION_API double readNumber(std::string_view text);

// Rounds to the nearest integer, a half to the even neighbour, and checks the 32-bit range
// (Overflow otherwise).
AUTOMATION_API std::int32_t roundToInt32(double value);

}  // namespace automation
