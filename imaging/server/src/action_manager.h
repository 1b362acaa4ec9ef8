#pragma once

// The action manager's data: descriptors, references and lists of typed values keyed by
// four-character codes, as callers build them key by key and as ExecuteAction reads them.

#include "automation/object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace imaging::server {

// The code's numeric identifier: its four bytes, big-endian. Anything but exactly four
// characters is refused.
std::int32_t charIdToTypeId(std::string_view code);
// The reverse, for messages: "#Pxl" for 592476268.
std::string typeIdToCharId(std::int32_t id);

class ActionDescriptor;
class ActionReference;
class ActionList;

enum class DescType { Reference, Object, UnitDouble, Double, Integer, Boolean, String, Enumerated, List };

// One typed value of a descriptor or a list. Which fields mean something depends on `type`.
struct ActionValue {
    DescType type = DescType::Integer;
    std::int32_t classOrUnitOrEnumType = 0;  // Object: class; UnitDouble: unit; Enumerated: type
    std::int32_t enumValue = 0;
    double number = 0.0;                     // UnitDouble, Double
    std::int32_t integer = 0;                // Integer, Boolean (0 or 1)
    std::string text;                        // String
    automation::Ref<ActionDescriptor> object;
    automation::Ref<ActionReference> reference;
    automation::Ref<ActionList> list;
};

class ActionDescriptor final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;

    void put(std::int32_t key, ActionValue value);  // a key put again replaces its value
    std::size_t count() const { return fields_.size(); }
    std::int32_t keyAt(std::size_t index) const;
    const ActionValue* find(std::int32_t key) const;
    // The value under `key` of the given type; a missing key or another type is an error
    // naming both, so callers can refuse descriptors they do not understand.
    const ActionValue& expect(std::int32_t key, DescType type) const;

private:
    std::vector<std::pair<std::int32_t, ActionValue>> fields_;
};

struct ReferenceElement {
    enum class Form { Property, Enumerated } form = Form::Property;
    std::int32_t desiredClass = 0;
    std::int32_t property = 0;   // Property
    std::int32_t enumType = 0;   // Enumerated
    std::int32_t enumValue = 0;  // Enumerated
};

class ActionReference final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;
    const std::vector<ReferenceElement>& elements() const { return elements_; }
    void add(ReferenceElement element) { elements_.push_back(element); }

private:
    std::vector<ReferenceElement> elements_;
};

class ActionList final : public automation::Object {
public:
    const automation::TypeInfo& typeInfo() const override;
    const std::vector<ActionValue>& items() const { return items_; }
    void add(ActionValue value) { items_.push_back(std::move(value)); }

private:
    std::vector<ActionValue> items_;
};

}  // namespace imaging::server
