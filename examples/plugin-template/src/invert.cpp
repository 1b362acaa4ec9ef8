#include "invert.h"

#include "automation/error.h"
#include "automation/handles.h"
#include "automation/server.h"
#include "base/system_error_text.h"

#include <QImage>
#include <QTemporaryDir>

#include <cerrno>

namespace invert {

using automation::Args;
using automation::Ref;
using automation::Value;

namespace {

// Errors carry the object's programmatic identifier, so the log says which plug-in failed.
constexpr const char* kSource = "InvertPlugin.Invert";

// The engine has no colour inversion of its own, so the picture makes a round trip: the
// engine saves a PNG copy, the copy's colours are inverted here and the engine opens the
// result as a new document. The given document is only read.
Value invertedCopy(const Value& source)
{
    QTemporaryDir scratch;
    // The system's reason, in the user's language: Qt's own text would be English.
    const int why = errno;
    if (!scratch.isValid())
        automation::raise(automation::PathFileAccessError, kSource,
                          "无法创建临时文件夹：" + base::systemErrorText(why));
    const QString picture = scratch.filePath("picture.png");

    const Value options(automation::createObject("Photoshop.PNGSaveOptions"));
    options.let("interlaced", automation::False);
    source.call("SaveAs", {picture.toStdString(), options, automation::True});

    QImage image;
    if (!image.load(picture, "PNG"))
        automation::raise(automation::PathFileAccessError, kSource, "无法读取引擎保存的临时图片");
    // Straight (not premultiplied) colour, so a half-transparent pixel inverts its own colour.
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.invertPixels(QImage::InvertRgb);
    if (!image.save(picture, "PNG"))
        automation::raise(automation::DeviceIoError, kSource, "无法写入临时图片");

    // The engine reads the file completely here; the folder may go once this returns.
    return source.get("Application").call("Open", {picture.toStdString()});
}

}  // namespace

Value invertDocument(const Value& source)
{
    const Value result = invertedCopy(source);
    try {
        source.call("Close", {2});
    } catch (const automation::Error&) {
        // Nobody else can reach the new document once this call fails.
        result.call("Close", {2});
        throw;
    }
    return result;
}

const automation::TypeInfo& Invert::typeInfo() const
{
    // The members and dispatch ids every plug-in object of the host offers.
    static const automation::TypeInfo info =
        automation::MemberTable<Invert>()
            .method("appendParameter", 0x60030073, {{"param", true}, {"Name", true}},
                    [](Invert& o, Args a) {
                        o.parameters()->add(a[0], a[1].toString());
                        return Value();
                    })
            .set("Control", 0x68030072, {"Control", true},
                 [](Invert& o, Args a) {
                     o.setControl(a.value());
                     return Value();
                 })
            .get("Control", 0x68030072, [](Invert& o, Args) { return Value(o.control_); })
            .method("Dispose", 0x60030074, {},
                    [](Invert& o, Args) {
                        o.parameters_ = nullptr;
                        return Value(1);
                    })
            .method("Execute", 0x60030075, {{"docref", true}}, [](Invert&, Args a) { return invertDocument(a[0]); })
            .method("ExecuteByPointer", 0x60030076, {{"pdocref"}},
                    [](Invert&, Args a) {
                        // An unknown handle fails with 5.
                        const Value document(automation::handles::find(static_cast<std::uint32_t>(a[0].toInt32())));
                        return invertDocument(document);
                    })
            .method("Initialize", 0x60030077, {}, [](Invert&, Args) { return Value(1); })
            .get("Name", 0x68030071, [](Invert&, Args) { return Value("Invert"); })
            .get("Parameters", 0x68030070, [](Invert& o, Args) { return Value(o.parameters()); })
            .set("Parameters", 0x68030070, {"Parameters", true},
                 [](Invert& o, Args a) {
                     o.setParameters(a.value());
                     return Value();
                 })
            .get("Confirmed", 0x6803006f, [](Invert& o, Args) { return Value(automation::Boolean{o.confirmed_}); })
            .let("Confirmed", 0x6803006f, {"Confirmed", true},
                 [](Invert& o, Args a) {
                     o.confirmed_ = a.value().toBool();
                     return Value();
                 })
            .build("Invert", kSource);
    return info;
}

Ref<automation::Collection> Invert::parameters()
{
    if (!parameters_)
        parameters_ = automation::make<automation::Collection>();
    return parameters_;
}

void Invert::setParameters(const Value& collection)
{
    const Ref<automation::Object> object = collection.toObject();
    auto* parameters = dynamic_cast<automation::Collection*>(object.get());
    if (object && !parameters)
        automation::raise(automation::TypeMismatch, kSource, "参数必须是集合");
    parameters_ = Ref<automation::Collection>(parameters);
}

void Invert::setControl(const Value& wrapper)
{
    const Ref<automation::Object> object = wrapper.toObject();
    auto* control = dynamic_cast<automation::ControlWrapper*>(object.get());
    if (object && !control)
        automation::raise(automation::TypeMismatch, kSource, "控件必须是窗口给出的控件包装对象");
    control_ = Ref<automation::ControlWrapper>(control);
}

}  // namespace invert
