/*
 * Keeps an ordered list of values, each optionally under a case-insensitive key, and publishes
 * Add, Item, Count and Remove to late-bound callers through a member table. Callers see 1-based
 * positions, while positionByKey_ maps each folded key to its 0-based slot in items_. Because of
 * that mapping, every removal must be followed by reindexFrom to move the slots of the items after
 * it.
 */
#include "automation/collection.h"

#include "automation/error.h"
#include "ascii.h"

namespace automation {

namespace {

// The runtime names no source of its own: a member call gives what it raises the class's
// source, and the program shows its own name for the rest.
constexpr std::string_view kSource = "";

}  // namespace

const TypeInfo& Collection::typeInfo() const
{
    static const TypeInfo info =
        MemberTable<Collection>()
            .method("Add", 1, {{"Item"}, {"Key", false, true}},
                    [](Collection& c, Args a) {
                        // Invoke pads an omitted Key with a default value, and isEmpty on that
                        // argument decides between the keyed and unkeyed add; an unkeyed item can
                        // later be reached only by position.
                        if (a[1].isEmpty())
                            c.add(a[0]);
                        else
                            c.add(a[0], a[1].toString());
                        return Value();
                    })
            .get("Item", 0, [](Collection& c, Args a) { return c.item(a[0]); }, {{"Index"}})
            .get("Count", 2, [](Collection& c, Args) { return Value(c.count()); })
            .method("Remove", 3, {{"Index"}},
                    [](Collection& c, Args a) {
                        c.remove(a[0]);
                        return Value();
                    })
            .build("Collection", std::string(kSource));
    return info;
}

void Collection::add(Value item, std::optional<std::string_view> key)
{
    if (key) {
        // The slot recorded is the index the item is about to take, and emplace leaves an existing
        // key alone, so a duplicate key (in any case) raises before items_ changes.
        auto [it, inserted] = positionByKey_.emplace(lowerAscii(*key), items_.size());
        if (!inserted)
            raise(KeyAlreadyExists, kSource);
    }
    items_.push_back(Entry{std::move(item), key ? std::optional<std::string>(*key) : std::nullopt});
}

std::size_t Collection::positionOfKey(std::string_view key) const
{
    auto it = positionByKey_.find(lowerAscii(key));
    if (it == positionByKey_.end())
        raise(InvalidArgument, kSource);
    return it->second;
}

std::size_t Collection::positionOf(const Value& keyOrPosition) const
{
    // A string selects by key; any other value is converted to a 1-based position, so Item(1) is
    // items_[0], and 0 or Count+1 raise SubscriptOutOfRange.
    if (keyOrPosition.type() == Value::Type::String)
        return positionOfKey(keyOrPosition.toString());
    const std::int32_t position = keyOrPosition.toInt32();
    if (position < 1 || position > count())
        raise(SubscriptOutOfRange, kSource);
    return static_cast<std::size_t>(position - 1);
}

const Value& Collection::item(std::string_view key) const { return items_[positionOfKey(key)].value; }

bool Collection::contains(std::string_view key) const { return positionByKey_.count(lowerAscii(key)) != 0; }

const Value& Collection::item(std::int32_t position) const { return item(Value(position)); }

const Value& Collection::item(const Value& keyOrPosition) const
{
    return items_[positionOf(keyOrPosition)].value;
}

void Collection::remove(const Value& keyOrPosition)
{
    const std::size_t position = positionOf(keyOrPosition);
    if (items_[position].key)
        positionByKey_.erase(lowerAscii(*items_[position].key));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    // Every keyed item after the removed one has moved down a slot: removing position 2 of keys a,
    // b, c leaves c at index 1, which reindexFrom(1) writes back into the map.
    reindexFrom(position);
}

void Collection::reindexFrom(std::size_t position)
{
    for (std::size_t i = position; i < items_.size(); ++i)
        if (items_[i].key)
            positionByKey_[lowerAscii(*items_[i].key)] = i;
}

}  // namespace automation
