#pragma once

#include "automation/object.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace automation {

// The platform's keyed collection: ordered, 1-based, each item optionally under a string key
// that matches without regard to case. It crosses every component boundary as an object with
// the members Add, Item, Count and Remove.
class AUTOMATION_API Collection : public Object {
public:
    const TypeInfo& typeInfo() const override;

    // A key already held fails with KeyAlreadyExists (457).
    void add(Value item, std::optional<std::string_view> key = std::nullopt);
    // By key: a key not held fails with InvalidArgument (5). By position (1-based): out of
    // range fails with SubscriptOutOfRange (9).
    const Value& item(std::string_view key) const;
    const Value& item(const char* key) const { return item(std::string_view(key)); }
    const Value& item(std::int32_t position) const;
    const Value& item(const Value& keyOrPosition) const;
    void remove(const Value& keyOrPosition);
    // Whether an item is held under `key`, matched without regard to case.
    bool contains(std::string_view key) const;
    std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }

    struct Entry {
        Value value;
        std::optional<std::string> key;
    };
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::size_t positionOf(const Value& keyOrPosition) const;
    std::size_t positionOfKey(std::string_view key) const;
    void reindexFrom(std::size_t position);

    std::vector<Entry> items_;
    std::unordered_map<std::string, std::size_t> positionByKey_;  // lower-case key -> 0-based
};

}  // namespace automation
