/*
 * Exposes the imaging engine to scripts as an automation object model. One shared Application owns
 * the open documents, the active one, the clipboard image, the ruler units and a log of played
 * actions. Each DocumentObject wraps a Document and keeps one stable id per layer, in the engine's
 * bottom-up index order, so that layer objects survive insertions and deletions. Every object type
 * lists its members in a MemberTable that is built once into a static TypeInfo. Member lambdas
 * check the script's arguments, reject options the engine lacks through unsupported, and run
 * engine work inside engine(...). After any engine call that adds or removes a layer, layerAdded
 * or layerDeleted must follow so that ids and indices stay aligned.
 */
#include "dom.h"

#include "automation/error.h"

#include "imaging/edge_padding.hpp"
#include "imaging/failure.hpp"
#include "imaging/render.hpp"

#include <cmath>
#include <cstring>

namespace imaging::server {

using automation::Args;
using automation::AutoId;
using automation::make;
using automation::MemberTable;
using automation::Ref;
using automation::TypeInfo;
using automation::Value;

// Turns an engine Failure into an automation error with the same message. Each kind maps to one
// error number, and some kinds share a number: NotPng and Corrupt both become InvalidFileFormat,
// and InvalidArgument and NothingSelected both become InvalidArgument. A kind that no case matches
// keeps the InternalError default.
void raiseFailure(const Failure& failure)
{
    std::int32_t number = automation::InternalError;
    switch (failure.kind()) {
    case FailureKind::NotPng:
    case FailureKind::Corrupt: number = automation::InvalidFileFormat; break;
    case FailureKind::TooLarge: number = automation::OutOfMemory; break;
    case FailureKind::NotFound: number = automation::FileNotFound; break;
    case FailureKind::Unreadable: number = automation::PathFileAccessError; break;
    case FailureKind::TargetMissing: number = automation::PathNotFound; break;
    case FailureKind::ReadOnly: number = automation::PermissionDenied; break;
    case FailureKind::DiskFull: number = automation::DiskFull; break;
    case FailureKind::WriteFailed: number = automation::DeviceIoError; break;
    case FailureKind::Unsupported: number = automation::ActionNotSupported; break;
    case FailureKind::InvalidArgument:
    case FailureKind::NothingSelected: number = automation::InvalidArgument; break;
    }
    automation::raise(number, kSource, failure.what());
}

namespace {

// Never returns: it always raises ActionNotSupported, with what appended to a fixed prefix naming
// the missing engine feature. Every option check in this file ends here when a script asks for
// something other than the one value the engine handles.
[[noreturn]] void unsupported(const std::string& what)
{
    automation::raise(automation::ActionNotSupported, kSource, "图像引擎不支持" + what);
}

// A whole number of pixels: the engine moves and sizes by whole pixels, to the nearest.
int pixels(const Value& v)
{
    // NaN, infinities and magnitudes above 1e9 raise Overflow before rounding, so the cast to int
    // cannot overflow.
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > 1e9)
        automation::raise(automation::Overflow, kSource,
                          "像素数 " + v.toString() + " 无效，必须在 -1000000000 到 1000000000 之间");
    // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::lround(d));
}

// A value that is not an object becomes a null Ref, and dynamic_cast of a null pointer is null. A
// non-object and an object of the wrong class therefore both raise TypeMismatch, with the standard
// description followed by what.
template <typename T>
Ref<T> expectObject(const Value& v, const char* what)
{
    Ref<automation::Object> object = v.isObject() ? v.toObject() : Ref<automation::Object>();
    auto* typed = dynamic_cast<T*>(object.get());
    if (!typed)
        automation::raise(automation::TypeMismatch, kSource,
                          std::string(automation::standardDescription(automation::TypeMismatch)) + ": 需要" + what);
    return Ref<T>(typed);
}

// True when the visible composite is the active layer's own pixels: one visible layer at full
// opacity without an effect. (Colour under zero alpha may differ, and means nothing.)
bool compositeIsActiveLayer(const Document& doc)
{
    // With exactly one layer, layer 0 is also the only layer that copy_selection can cut from. Any
    // other layer count always takes the compositing path.
    if (doc.layer_count() != 1)
        return false;
    const Layer& layer = doc.layer(0);
    return layer.visible() && layer.opacity() == 255 && !layer.has_enabled_effects();
}

// What the document shows inside the selection, every visible layer and effect merged, cut as
// a copy of one layer is cut: as big as the selection's bounds, alpha scaled by the selection.
SharedImage copyMerged(const Document& doc)
{
    // Nothing to merge: the clip shares the layer's pixels instead of a composited copy.
    if (compositeIsActiveLayer(doc))
        return doc.copy_selection();
    // Without a selection the whole canvas is copied at full alpha. With a selection only its
    // bounding rectangle is copied, and alpha is then scaled pixel by pixel.
    const std::optional<Mask>& selection = doc.selection();
    const Rect area = selection ? selection->bounds() : Rect{0, 0, doc.width(), doc.height()};
    // A selection whose bounds are empty throws a Failure rather than returning a zero-sized clip.
    if (area.empty())
        throw Failure(FailureKind::NothingSelected, "没有选中任何像素，无法拷贝");

    // The whole canvas is flattened, even when the area is small, because rows are then read from
    // it at absolute coordinates.
    const Image composite = flatten(doc);
    auto clip = std::make_shared<Image>(area.width, area.height);
    for (int y = area.y; y < area.bottom(); ++y) {
        std::uint8_t* out = clip->row(y - area.y);
        // Pixels are 4 bytes each, so the source offset is 4 * area.x and the row length is 4 *
        // area.width; alpha is the fourth byte.
        std::memcpy(out, composite.row(y) + 4 * area.x, 4 * static_cast<std::size_t>(area.width));
        if (!selection)
            continue;
        const std::uint8_t* selected = selection->row(y) + area.x;
        for (int x = 0; x < area.width; ++x)
            out[4 * x + 3] = static_cast<std::uint8_t>((out[4 * x + 3] * selected[x] + 127) / 255);
    }
    return clip;
}

// Keys the new layer object by the id now at coreIndex, not by the index. The object keeps naming
// the same layer after other layers are added or removed below it.
Ref<ArtLayerObject> layerObject(DocumentObject& doc, int coreIndex)
{
    return make<ArtLayerObject>(Ref<DocumentObject>(&doc), doc.layerIdAt(coreIndex));
}

// The layers of a document as a collection: all of them, or the art layers (which here are
// the same, as the engine has no layer groups). ArtLayers also adds.
class LayersObject final : public automation::Object {
public:
    // art chooses between the two member tables: ArtLayers has Add, Layers does not. Both read the
    // same document.
    LayersObject(Ref<DocumentObject> document, bool art) : document_(std::move(document)), art_(art) {}

    // Each variant is built once, on its first use, as a function-local static.
    const TypeInfo& typeInfo() const override { return art_ ? artInfo() : allInfo(); }

private:
    // Members shared by both collections. Each call returns a fresh table, so the two static
    // TypeInfos never share one builder.
    static MemberTable<LayersObject> common()
    {
        return MemberTable<LayersObject>()
            .get("Item", 0,
                 [](LayersObject& l, Args a) {
                     // Item counts from the top starting at 1: with 3 layers, Item(1) is core
                     // index 2 and Item(3) is core index 0.
                     return Value(layerObject(*l.document_, l.document_->coreIndexFromTop(a[0])));
                 },
                 {{"Index"}})
            .get("Count", AutoId, [](LayersObject& l, Args) {
                return Value(static_cast<std::int32_t>(l.document_->document().layer_count()));
            });
    }
    static const TypeInfo& allInfo()
    {
        static const TypeInfo info = common().build("Layers", kSource);
        return info;
    }
    static const TypeInfo& artInfo()
    {
        static const TypeInfo info =
            common()
                .method("Add", AutoId, {},
                        [](LayersObject& l, Args) {
                            DocumentObject& doc = *l.document_;
                            // add_layer returns the core index of the new layer. layerAdded must
                            // insert an id at that same index before any layer object is made, or
                            // ids and indices drift apart.
                            const int index = engine([&] { return doc.document().add_layer(); });
                            doc.layerAdded(index);
                            return Value(layerObject(doc, index));
                        })
                .build("ArtLayers", kSource);
        return info;
    }

    Ref<DocumentObject> document_;
    bool art_;
};

// The selection of one document. Every member reaches the Document through document(), so all of
// them raise once the document is closed.
class SelectionObject final : public automation::Object {
public:
    explicit SelectionObject(Ref<DocumentObject> document) : document_(std::move(document)) {}

    const TypeInfo& typeInfo() const override
    {
        using S = SelectionObject;
        static const TypeInfo info =
            MemberTable<S>()
                .method("Select", AutoId,
                        {{"Region"}, {"Type", false, true}, {"Feather", false, true}, {"AntiAlias", false, true}},
                        [](S& s, Args a) {
                            // Region, Type and Feather are checked in select; AntiAlias is
                            // accepted as an argument name.
                            s.select(a[0], a[1], a[2]);
                            return Value();
                        })
                .method("Copy", AutoId, {{"Merge", false, true}},
                        [](S& s, Args a) {
                            // An absent Merge argument counts as false. Copy then cuts from the
                            // active layer through copy_selection.
                            const bool merged = !a[0].isEmpty() && a[0].toBool();
                            Document& doc = s.document_->document();
                            // The clip is computed inside engine(...), and the clipboard is set
                            // only if that computation returns.
                            Application::instance()->setClipboard(
                                engine([&] { return merged ? copyMerged(doc) : doc.copy_selection(); }));
                            return Value();
                        })
                .method("Invert", AutoId, {},
                        [](S& s, Args) {
                            Document& doc = s.document_->document();
                            engine([&] { doc.invert_selection(); });
                            return Value();
                        })
                .method("Deselect", AutoId, {},
                        [](S& s, Args) {
                            s.document_->document().deselect();
                            return Value();
                        })
                .method("Fill", AutoId,
                        {{"FillType"}, {"Mode", false, true}, {"Opacity", false, true},
                         {"PreserveTransparency", false, true}},
                        [](S& s, Args a) {
                            s.fill(a[0], a[1], a[2], a[3]);
                            return Value();
                        })
                .build("Selection", kSource);
        return info;
    }

private:
    // Only pixel ruler units are allowed, since corners are taken as pixel coordinates. Type must
    // be absent or 1, and Feather must be absent or 0; any other value goes to unsupported.
    void select(const Value& region, const Value& type, const Value& feather)
    {
        Application::instance()->requirePixels();
        if (!type.isEmpty() && type.toInt32() != 1)
            unsupported("替换以外的选区方式");
        if (!feather.isEmpty() && feather.toDouble() != 0.0)
            unsupported("羽化选区");
        std::vector<Point> corners;
        // Region is an array of corners, each an array [x, y] read as doubles, so fractional
        // coordinates pass through to select_polygon.
        for (const Value& corner : region.toArray()) {
            const automation::Array& xy = corner.toArray();
            // A corner with fewer or more than two entries raises InvalidArgument before any
            // corner reaches the engine.
            if (xy.size() != 2)
                automation::raise(automation::InvalidArgument, kSource, "选区的每个角点必须是 [x, y]");
            corners.push_back({xy[0].toDouble(), xy[1].toDouble()});
        }
        Document& doc = document_->document();
        engine([&] { doc.select_polygon(corners); });
    }

    // FillType must be an RGBColor object. Mode must be absent or 2, Opacity absent or 100, and
    // PreserveTransparency absent or false; each other value is reported as unsupported before
    // anything is filled.
    void fill(const Value& fillType, const Value& mode, const Value& opacity, const Value& preserve)
    {
        // rgb() rounds each component to the nearest whole byte.
        const Rgb colour = expectObject<RGBColorObject>(fillType, "颜色对象")->rgb();
        if (!mode.isEmpty() && mode.toInt32() != 2)
            unsupported("正常以外的填充模式");
        if (!opacity.isEmpty() && opacity.toDouble() != 100.0)
            unsupported("不透明度不为 100% 的填充");
        if (!preserve.isEmpty() && preserve.toBool())
            unsupported("保留透明区域的填充");
        Document& doc = document_->document();
        engine([&] { doc.fill_selection(colour); });
    }

    Ref<DocumentObject> document_;
};

// Holds no state of its own: RulerUnits reads and writes the setting on the Application instance,
// and the range check happens in setRulerUnits.
class PreferencesObject final : public automation::Object {
public:
    const TypeInfo& typeInfo() const override
    {
        using P = PreferencesObject;
        static const TypeInfo info =
            MemberTable<P>()
                .get("RulerUnits", AutoId, [](P&, Args) { return Value(Application::instance()->rulerUnits()); })
                .let("RulerUnits", AutoId, {"RulerUnits"},
                     [](P&, Args a) {
                         Application::instance()->setRulerUnits(a.value().toInt32());
                         return Value();
                     })
                .build("Preferences", kSource);
        return info;
    }
};

// Mode must be absent or 2 and InitialFill absent or 1. Width and Height are taken as pixels, so
// pixel ruler units are required before they are read.
class DocumentsObject final : public automation::Object {
public:
    const TypeInfo& typeInfo() const override
    {
        using D = DocumentsObject;
        static const TypeInfo info =
            MemberTable<D>()
                .method("Add", AutoId,
                        {{"Width"}, {"Height"}, {"Resolution", false, true}, {"Name", false, true},
                         {"Mode", false, true}, {"InitialFill", false, true},
                         {"PixelAspectRatio", false, true}},
                        [](D&, Args a) {
                            if (!a[4].isEmpty() && a[4].toInt32() != 2)
                                unsupported("RGB 以外的颜色模式");
                            if (!a[5].isEmpty() && a[5].toInt32() != 1)
                                unsupported("白色以外的初始填充");
                            Application::instance()->requirePixels();
                            // Width and Height are rounded to whole pixels and range-checked by
                            // pixels. The new document becomes active.
                            return Value(Application::instance()->addDocument(pixels(a[0]), pixels(a[1])));
                        })
                .get("Count", AutoId, [](D&, Args) { return Value(Application::instance()->documentCount()); })
                .build("Documents", kSource);
        return info;
    }
};

}  // namespace

// --- Application --------------------------------------------------------------------------

Ref<Application> make_application() { return Ref<Application>(new Application()); }

// A function-local static, so the Application is created on the first call and every later call
// returns that same object.
Ref<Application> Application::instance()
{
    static const Ref<Application> app = make_application();
    return app;
}

void Application::setRulerUnits(std::int32_t units)
{
    // Accepts units 1 to 7. Only 1 satisfies requirePixels, so the other values are stored but
    // make pixel-based members refuse to run.
    if (units < 1 || units > 7)
        automation::raise(automation::InvalidArgument, kSource, "无效的标尺单位");
    rulerUnits_ = units;
}

void Application::requirePixels() const
{
    if (rulerUnits_ != 1)
        unsupported("像素以外的标尺单位");
}

// The file is read and decoded inside engine(...). The document is recorded and made active only
// after decoding returns, so a failed open changes neither list nor active document.
Ref<DocumentObject> Application::open(const std::string& path)
{
    Ref<DocumentObject> doc = engine([&] {
        DecodedPng png = read_png_file(path);
        // The second argument is true exactly when the decoded PNG has no alpha channel.
        return make<DocumentObject>(Document::from_image(std::move(png.image), !png.has_alpha));
    });
    documents_.push_back(doc);
    active_ = doc.get();
    return doc;
}

// As with open, the document is recorded and made active only after the engine has built it.
Ref<DocumentObject> Application::addDocument(int width, int height)
{
    Ref<DocumentObject> doc = engine([&] { return make<DocumentObject>(Document(width, height)); });
    documents_.push_back(doc);
    active_ = doc.get();
    return doc;
}

// Targets 1 and 2 are validated but change nothing here. Only 3 and 4 empty the clipboard.
void Application::purge(std::int32_t target)
{
    if (target < 1 || target > 4)
        automation::raise(automation::InvalidArgument, kSource, "清除目标必须是 1（撤销）、2（历史记录）、3（剪贴板）或 4（全部）");
    if (target >= 3)
        clipboard_ = {};
}

// Wraps the raw active pointer, which gives an empty Ref when no document is active.
Ref<DocumentObject> Application::activeDocument() const { return Ref<DocumentObject>(active_); }

void Application::activate(DocumentObject* document) { active_ = document; }

// Removes the document by address. If it was active, the most recently added remaining document
// becomes active, or none when the list is now empty.
void Application::forget(DocumentObject* document)
{
    std::erase_if(documents_, [&](const Ref<DocumentObject>& d) { return d.get() == document; });
    if (active_ == document)
        active_ = documents_.empty() ? nullptr : documents_.back().get();
}

const TypeInfo& Application::typeInfo() const
{
    using A = Application;
    // Built once on first use and shared by every call.
    static const TypeInfo info =
        MemberTable<A>()
            .method("Open", AutoId, {{"Document"}},
                    [](A& app, Args a) { return Value(app.open(a[0].toString())); })
            .method("Purge", AutoId, {{"Target"}},
                    [](A& app, Args a) {
                        app.purge(a[0].toInt32());
                        return Value();
                    })
            .get("Documents", AutoId, [](A&, Args) { return Value(make<DocumentsObject>()); })
            .get("Preferences", AutoId, [](A&, Args) { return Value(make<PreferencesObject>()); })
            .get("ActiveDocument", AutoId,
                 [](A& app, Args) {
                     Ref<DocumentObject> doc = app.activeDocument();
                     // With no document active, reading ActiveDocument raises instead of returning
                     // an empty object.
                     if (!doc)
                         automation::raise(automation::InvalidArgument, kSource, "没有打开的文档");
                     return Value(doc);
                 })
            .set("ActiveDocument", AutoId, {"ActiveDocument", true},
                 [](A& app, Args a) {
                     Ref<DocumentObject> doc = expectObject<DocumentObject>(a.value(), "文档");
                     doc->document();  // a closed document cannot become active
                     app.activate(doc.get());
                     return Value();
                 })
            .method("CharIDToTypeID", AutoId, {{"CharID"}},
                    [](A&, Args a) { return Value(charIdToTypeId(a[0].toString())); })
            .method("TypeIDToCharID", AutoId, {{"TypeID"}},
                    [](A&, Args a) { return Value(typeIdToCharId(a[0].toInt32())); })
            .method("ExecuteAction", AutoId,
                    {{"EventID"}, {"Descriptor", false, true}, {"DisplayDialogs", false, true}},
                    [](A& app, Args a) {
                        // An absent Descriptor is passed on as an empty Ref. A present one must be
                        // an ActionDescriptor object.
                        Ref<ActionDescriptor> descriptor;
                        if (!a[1].isEmpty())
                            descriptor = expectObject<ActionDescriptor>(a[1], "动作描述符");
                        app.executeAction(a[0].toInt32(), descriptor, a[2]);
                        // Whatever executeAction does, the script receives a new ActionDescriptor.
                        return Value(make<ActionDescriptor>());
                    })
            // A record of the actions played, newest last (at most 64), each an array of event
            // id, descriptor and dialog mode: what was asked of the engine, for diagnosis.
            .get("PlayedActions", AutoId, [](A& app, Args) { return Value(app.played_); })
            .build("Application", kSource);
    return info;
}

// --- Document -----------------------------------------------------------------------------

DocumentObject::DocumentObject(Document document) : document_(std::move(document))
{
    // Each layer present at construction gets the next fresh id, in core order from the bottom, so
    // layerIds_ always has one entry per engine layer.
    for (int i = 0; i < document_->layer_count(); ++i)
        layerIds_.push_back(nextLayerId_++);
}

Document& DocumentObject::document()
{
    // close() resets document_, so after a close every member that goes through document() raises
    // "closed".
    if (!document_)
        automation::raise(automation::InvalidArgument, kSource, "文档已经关闭");
    return *document_;
}

// A linear search of the id list. An id removed by layerDeleted, or cleared by close, is not found
// and raises.
int DocumentObject::coreIndexOf(std::uint64_t layerId) const
{
    for (std::size_t i = 0; i < layerIds_.size(); ++i)
        if (layerIds_[i] == layerId)
            return static_cast<int>(i);
    automation::raise(automation::InvalidArgument, kSource, "图层已经删除");
}

int DocumentObject::coreIndexFromTop(const Value& position)
{
    // Calling document() first means a closed document raises before the position is read.
    const int count = document().layer_count();
    const std::int32_t n = position.toInt32();
    // Positions count from 1 at the top. With 4 layers, 1 maps to core index 3 and 4 maps to 0,
    // while 0 or 5 raise SubscriptOutOfRange.
    if (n < 1 || n > count)
        automation::raise(automation::SubscriptOutOfRange, kSource);
    return count - n;
}

void DocumentObject::layerAdded(int coreIndex)
{
    // Inserts before the id now at coreIndex, so the ids of that layer and those above it move up
    // one slot, as the engine's layers do.
    layerIds_.insert(layerIds_.begin() + coreIndex, nextLayerId_++);
}

void DocumentObject::layerDeleted(int coreIndex) { layerIds_.erase(layerIds_.begin() + coreIndex); }

void DocumentObject::close(const Value& saving)
{
    // Saving must be absent or 2. Any other value is refused before anything is released.
    if (!saving.isEmpty() && saving.toInt32() != 2)
        unsupported("关闭时保存文档");
    // Raises if the document is already closed, so a second Close never reaches forget.
    document();
    document_.reset();  // releases every pixel of the document at once
    layerIds_.clear();
    // Removed from the Application last, after its pixels and layer ids are gone.
    Application::instance()->forget(this);
}

void DocumentObject::saveAs(const std::string& path, const Value& options)
{
    // Without options there is no padding. Options that are present must be a PNGSaveOptions
    // object, or TypeMismatch is raised.
    const bool edgePadding =
        !options.isEmpty() && expectObject<PNGSaveOptionsObject>(options, "PNG 存储选项")->edgePadding();
    Document& doc = document();
    Application& app = *Application::instance();
    engine([&] {
        if (edgePadding) {
            // Padding looks across the whole picture, so the composite is held once.
            Image picture = flatten(doc);
            pad_transparent_edges(picture);
            save_file_atomically(path, app.encoder().encode(picture));
        } else {
            // Row by row into the file: no canvas-sized composite is held on the way.
            save_file_atomically(path, encode_flattened(doc, app.encoder()));
        }
    });
}

const TypeInfo& DocumentObject::typeInfo() const
{
    using D = DocumentObject;
    // Shared by ArtLayers and Layers. With an Index it returns that one layer counted from the
    // top; without one it returns the collection, and art picks which kind.
    auto layers = [](D& d, Args a, bool art) {
        // Raises on a closed document before either branch runs.
        d.document();
        if (!a[0].isEmpty())
            return Value(layerObject(d, d.coreIndexFromTop(a[0])));
        return Value(make<LayersObject>(Ref<DocumentObject>(&d), art));
    };
    static const TypeInfo info =
        MemberTable<D>()
            .get("Application", AutoId, [](D&, Args) { return Value(Application::instance()); })
            .get("Width", AutoId,
                 [](D& d, Args) {
                     // Sizes are reported as doubles in pixels, and only while ruler units are
                     // pixels.
                     Application::instance()->requirePixels();
                     return Value(static_cast<double>(d.document().width()));
                 })
            .get("Height", AutoId,
                 [](D& d, Args) {
                     Application::instance()->requirePixels();
                     return Value(static_cast<double>(d.document().height()));
                 })
            .method("SaveAs", AutoId,
                    {{"SaveIn"}, {"Options", false, true}, {"AsCopy", false, true}, {"ExtensionType", false, true}},
                    [](D& d, Args a) {
                        d.saveAs(a[0].toString(), a[1]);
                        return Value();
                    })
            .method("Close", AutoId, {{"Saving", false, true}},
                    [](D& d, Args a) {
                        d.close(a[0]);
                        return Value();
                    })
            .method("Paste", AutoId, {{"IntoSelection", false, true}},
                    [](D& d, Args a) {
                        if (!a[0].isEmpty() && a[0].toBool())
                            unsupported("贴入选区");
                        Document& doc = d.document();
                        // An empty clipboard raises before the engine is asked to paste.
                        SharedImage clip = Application::instance()->clipboard();
                        if (!clip)
                            automation::raise(automation::InvalidArgument, kSource, "剪贴板是空的");
                        // paste returns the core index of the new layer. layerAdded records its id
                        // there so the returned layer object names it.
                        const int index = engine([&] { return doc.paste(clip); });
                        d.layerAdded(index);
                        return Value(layerObject(d, index));
                    })
            .get("Selection", AutoId,
                 [](D& d, Args) {
                     d.document();
                     return Value(make<SelectionObject>(Ref<DocumentObject>(&d)));
                 })
            .get("ArtLayers", AutoId, [layers](D& d, Args a) { return layers(d, a, true); },
                 {{"Index", false, true}})
            .get("Layers", AutoId, [layers](D& d, Args a) { return layers(d, a, false); },
                 {{"Index", false, true}})
            .get("ActiveLayer", AutoId,
                 [](D& d, Args) { return Value(layerObject(d, d.document().active_layer())); })
            .set("ActiveLayer", AutoId, {"ActiveLayer", true},
                 [](D& d, Args a) {
                     Ref<ArtLayerObject> layer = expectObject<ArtLayerObject>(a.value(), "图层");
                     // Layers are compared by owning object address, so a layer from another
                     // document, even one of the same size, is refused.
                     if (&layer->owner() != &d)
                         automation::raise(automation::InvalidArgument, kSource, "图层不属于此文档");
                     Document& doc = d.document();
                     // coreIndex raises if the layer has been deleted since the object was made.
                     const int index = layer->coreIndex();
                     engine([&] { doc.set_active_layer(index); });
                     return Value();
                 })
            .build("Document", kSource);
    return info;
}

// --- ArtLayer -----------------------------------------------------------------------------

const TypeInfo& ArtLayerObject::typeInfo() const
{
    using L = ArtLayerObject;
    static const TypeInfo info =
        MemberTable<L>()
            .method("Delete", AutoId, {},
                    [](L& l, Args) {
                        Document& doc = l.owner().document();
                        const int index = l.coreIndex();
                        // layerDeleted runs only after the engine call returns, so a failed delete
                        // leaves the id list unchanged.
                        engine([&] { doc.delete_layer(index); });
                        l.owner().layerDeleted(index);
                        return Value();
                    })
            .method("Translate", AutoId, {{"DeltaX", false, true}, {"DeltaY", false, true}},
                    [](L& l, Args a) {
                        // Deltas are whole pixels, so pixel ruler units are required; pixels
                        // rounds each delta and bounds it to plus or minus 1e9.
                        Application::instance()->requirePixels();
                        Document& doc = l.owner().document();
                        const int index = l.coreIndex();
                        const int dx = pixels(a[0]), dy = pixels(a[1]);
                        engine([&] { doc.translate_layer(index, dx, dy); });
                        return Value();
                    })
            .get("Opacity", AutoId,
                 [](L& l, Args) {
                     const int index = l.coreIndex();
                     // Opacity is stored as 0 to 255 and reported as a percent: 255 gives 100 and
                     // 128 gives about 50.2.
                     return Value(l.owner().document().layer(index).opacity() * 100.0 / 255.0);
                 })
            .let("Opacity", AutoId, {"Opacity"},
                 [](L& l, Args a) {
                     Document& doc = l.owner().document();
                     const int index = l.coreIndex();
                     // The percent is passed to the engine as given, without conversion or
                     // rounding here.
                     const double percent = a.value().toDouble();
                     engine([&] { doc.set_layer_opacity(index, percent); });
                     return Value();
                 })
            .get("Visible", AutoId,
                 [](L& l, Args) {
                     const int index = l.coreIndex();
                     return Value(automation::Boolean{l.owner().document().layer(index).visible()});
                 })
            .let("Visible", AutoId, {"Visible"},
                 [](L& l, Args a) {
                     Document& doc = l.owner().document();
                     const int index = l.coreIndex();
                     const bool visible = a.value().toBool();
                     engine([&] { doc.set_layer_visible(index, visible); });
                     return Value();
                 })
            .get("IsBackgroundLayer", AutoId,
                 [](L& l, Args) {
                     const int index = l.coreIndex();
                     return Value(automation::Boolean{l.owner().document().layer(index).is_background()});
                 })
            .build("ArtLayer", kSource);
    return info;
}

// --- RGBColor and PNGSaveOptions ----------------------------------------------------------

Rgb RGBColorObject::rgb() const
{
    // The component setters keep each value between 0 and 255, so rounding to nearest cannot leave
    // byte range; for example, 127.5 becomes 128.
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
    return {byte(red_), byte(green_), byte(blue_)};
}

const TypeInfo& RGBColorObject::typeInfo() const
{
    using C = RGBColorObject;
    // Written as a negated range test, so NaN also fails, because every comparison with NaN is
    // false.
    auto component = [](const Value& v) {
        const double d = v.toDouble();
        if (!(d >= 0.0 && d <= 255.0))
            automation::raise(automation::InvalidArgument, kSource, "颜色分量必须在 0 到 255 之间");
        return d;
    };
    static const TypeInfo info =
        MemberTable<C>()
            .get("Red", AutoId, [](C& c, Args) { return Value(c.red_); })
            .let("Red", AutoId, {"Red"}, [component](C& c, Args a) { c.red_ = component(a.value()); return Value(); })
            .get("Green", AutoId, [](C& c, Args) { return Value(c.green_); })
            .let("Green", AutoId, {"Green"}, [component](C& c, Args a) { c.green_ = component(a.value()); return Value(); })
            .get("Blue", AutoId, [](C& c, Args) { return Value(c.blue_); })
            .let("Blue", AutoId, {"Blue"}, [component](C& c, Args a) { c.blue_ = component(a.value()); return Value(); })
            .build("RGBColor", kSource);
    return info;
}

const TypeInfo& PNGSaveOptionsObject::typeInfo() const
{
    using P = PNGSaveOptionsObject;
    // Every PNG is written non-interlaced: interlacing changes no pixel, only how a browser
    // shows a file while it loads, and costs size and time.
    static const TypeInfo info =
        MemberTable<P>()
            .get("Interlaced", AutoId, [](P& p, Args) { return Value(automation::Boolean{p.interlaced_}); })
            .let("Interlaced", AutoId, {"Interlaced"},
                 [](P& p, Args a) {
                     // Stored and reported only; saveAs reads edgePadding alone.
                     p.interlaced_ = a.value().toBool();
                     return Value();
                 })
            .get("EdgePadding", AutoId, [](P& p, Args) { return Value(automation::Boolean{p.edgePadding_}); })
            .let("EdgePadding", AutoId, {"EdgePadding"},
                 [](P& p, Args a) {
                     // saveAs reads this flag to choose between the padded whole-picture path and
                     // row-by-row encoding.
                     p.edgePadding_ = a.value().toBool();
                     return Value();
                 })
            .build("PNGSaveOptions", kSource);
    return info;
}

}  // namespace imaging::server
