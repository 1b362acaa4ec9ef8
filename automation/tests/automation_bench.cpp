// How fast the late-bound paths are (a property read by name, a collection lookup by key), and
// the registry: parsing a large file, and the class lookup behind every object creation.
#include "automation/collection.h"
#include "automation/object.h"
#include "automation/registry.h"
#include "automation/testing/private_environment.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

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

// A registry of `keys` class registrations, as many plug-ins would leave it.
std::string registryOfKeys(std::int64_t keys)
{
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (std::int64_t i = 0; i < keys; ++i) {
        const std::string name = "Plugin" + std::to_string(i / 4) + ".Class\\Part" + std::to_string(i % 4);
        text += "[HKEY_CURRENT_USER\\Software\\Classes\\" + name + "]\r\n@=\"" + std::to_string(i) + "\"\r\n\r\n";
    }
    return text;
}

void RegistryParse(benchmark::State& state)
{
    const std::string text = registryOfKeys(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(registry::Document::parse(text, "bench.reg"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(RegistryParse)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

// One class lookup, as each object creation makes, in a registry that also holds one 10 MB
// value: the file is parsed only when it has changed.
void ClassLookupBesideALargeValue(benchmark::State& state)
{
    const auto file = automation::testing::usePrivateEnvironment() / "bench-registry.reg";
    registry::registerClass({"Bench.Class", "{00000000-0000-0000-0000-0000000000be}", "/lib/bench.so"}, file);
    registry::update(
        [](registry::Document& document) {
            std::string bytes;
            for (int i = 0; i < 10 * 1024 * 1024 / 3; ++i)
                bytes += i ? ",ab" : "ab";
            document.setValue("HKCU\\Software\\Large", {"Blob", registry::Value::Type::Hex, bytes});
        },
        file);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry::findClass("Bench.Class", file));
}
BENCHMARK(ClassLookupBesideALargeValue)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    automation::testing::usePrivateEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
