// Plays arbitrary descriptor trees against a small document. Whatever the bytes build, the
// engine must answer with an automation error or do the action, never crash or hang.
#include "../src/dom.h"

#include "automation/error.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

using namespace imaging::server;
using automation::make;
using automation::Ref;

namespace {

// Codes the engine reads, so that the fuzzer reaches deep into the descriptors it accepts.
constexpr const char* kCodes[] = {
    "setd", "null", "Chnl", "fsel", "Prpr", "Lefx", "Lyr ", "Ordn", "Trgt", "T   ", "Pnt ", "Hrzn",
    "Vrtc", "#Pxl", "#Prc", "Tlrn", "AntA", "Cntg", "Mrgd", "Scl ", "OrGl", "enab", "Md  ", "BlnM",
    "Scrn", "Nrml", "Clr ", "RGBC", "Rd  ", "Grn ", "Bl  ", "Opct", "GlwT", "BETE", "SfBL", "PrBL",
    "Ckmt", "blur", "Nose", "ShdN", "TrnS", "ShpC", "Nm  ", "Crv ", "CrPt", "Inpr",
};

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool done() const { return pos_ >= size_; }
    std::int32_t code() { return charIdToTypeId(kCodes[next() % std::size(kCodes)]); }
    // Mostly small numbers, sometimes large ones, and now and then one that no field may take
    // (not finite, or far beyond any integer), so that every conversion's check is reached.
    double number()
    {
        static constexpr double kInfinity = std::numeric_limits<double>::infinity();
        static constexpr double kExtremes[] = {std::numeric_limits<double>::quiet_NaN(), kInfinity, -kInfinity,
                                               1e300, -3e9, 3e9};
        const int raw = static_cast<std::int8_t>(next());
        switch (next() % 8) {
        case 0:
        case 1: return raw * 37.5;
        case 2: return kExtremes[static_cast<std::size_t>(raw & 0xFF) % std::size(kExtremes)];
        default: return raw;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

Ref<ActionDescriptor> descriptor(Bytes& in, int depth);

ActionValue value(Bytes& in, int depth)
{
    ActionValue v;
    v.type = static_cast<DescType>(in.next() % 9);
    v.classOrUnitOrEnumType = in.code();
    v.enumValue = in.code();
    v.number = in.number();
    v.integer = static_cast<std::int8_t>(in.next());
    v.text = "默认值";
    if (depth > 0) {
        v.object = descriptor(in, depth - 1);
        auto list = make<ActionList>();
        for (int n = in.next() % 3; n > 0; --n)
            list->add(value(in, depth - 1));
        v.list = list;
    }
    auto reference = make<ActionReference>();
    for (int n = in.next() % 3; n > 0; --n)
        reference->add({in.next() % 2 ? ReferenceElement::Form::Property : ReferenceElement::Form::Enumerated,
                        in.code(), in.code(), in.code(), in.code()});
    v.reference = reference;
    // Values that must hold an object always do, as the action manager's put members ensure.
    if (!v.object)
        v.object = make<ActionDescriptor>();
    if (!v.list)
        v.list = make<ActionList>();
    return v;
}

Ref<ActionDescriptor> descriptor(Bytes& in, int depth)
{
    auto d = make<ActionDescriptor>();
    for (int n = in.next() % 6; n > 0 && !in.done(); --n)
        d->put(in.code(), value(in, depth));
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Ref<Application> app = Application::instance();
    Ref<DocumentObject> doc = app->addDocument(8, 8);
    try {
        doc->document().add_layer();
        app->executeAction(charIdToTypeId("setd"), descriptor(in, 4), automation::Value(3));
    } catch (const automation::Error&) {
    }
    doc->close(automation::Value(2));
    return 0;
}
