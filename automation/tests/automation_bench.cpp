// How fast the late-bound paths are: a property read by name and a collection lookup by key.
#include "automation/collection.h"
#include "automation/object.h"

#include <benchmark/benchmark.h>

using namespace automation;

namespace {

class Document : public Object {
public:
    const TypeInfo& typeInfo() const override
    {
        static const TypeInfo info = MemberTable<Document>()
                                         .get("Width", AutoId, [](Document& d, Args) { return Value(d.width); })
                                         .get("Height", AutoId, [](Document& d, Args) { return Value(d.height); })
                                         .build("Document", "bench");
        return info;
    }
    std::int32_t width = 64, height = 32;
};

void PropertyReadByName(benchmark::State& state)
{
    Value doc(make<Document>());
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.get("width"));
}
BENCHMARK(PropertyReadByName);

void CollectionLookupByKey(benchmark::State& state)
{
    auto c = make<Collection>();
    c->add(True, "Flash");
    c->add(16711935, "Color");
    c->add(50, "Opacity");
    c->add(6, "Length");
    for (auto _ : state)
        benchmark::DoNotOptimize(c->item("opacity"));
}
BENCHMARK(CollectionLookupByKey);

void CollectionLookupByKeyLateBound(benchmark::State& state)
{
    auto c = make<Collection>();
    c->add(50, "Opacity");
    Value coll(c);
    for (auto _ : state)
        benchmark::DoNotOptimize(coll.get("Item", {"Opacity"}));
}
BENCHMARK(CollectionLookupByKeyLateBound);

}  // namespace

BENCHMARK_MAIN();
