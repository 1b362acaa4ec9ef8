// The actions the engine plays: "setd" of the document's selection to the pixels similar to
// one point (the magic wand), and "setd" of the target layer's effects to an Outer Glow, a
// Stroke and a Drop Shadow, any of them.
// A descriptor is read completely and checked before anything changes, so an action that is
// refused leaves the document as it was.
#include "dom.h"

#include "automation/error.h"

#include <cmath>

namespace imaging::server {

using automation::Ref;
using automation::Value;

namespace {

std::int32_t id(const char* code) { return charIdToTypeId(code); }

[[noreturn]] void refuse(const std::string& what)
{
    automation::raise(automation::ActionNotSupported, kSource, "图像引擎不支持的动作: " + what);
}

bool isProperty(const ReferenceElement& e, const char* cls, const char* property)
{
    return e.form == ReferenceElement::Form::Property && e.desiredClass == id(cls) && e.property == id(property);
}

bool isTargetLayer(const ReferenceElement& e)
{
    return e.form == ReferenceElement::Form::Enumerated && e.desiredClass == id("Lyr ") &&
           e.enumType == id("Ordn") && e.enumValue == id("Trgt");
}

double unitDouble(const ActionDescriptor& d, const char* key, const char* unit)
{
    const ActionValue& v = d.expect(id(key), DescType::UnitDouble);
    if (v.classOrUnitOrEnumType != id(unit))
        refuse(std::string("\"") + key + "\" 的单位 \"" + typeIdToCharId(v.classOrUnitOrEnumType) + "\"");
    return v.number;
}

bool boolean(const ActionDescriptor& d, const char* key) { return d.expect(id(key), DescType::Boolean).integer != 0; }

const ActionDescriptor& object(const ActionDescriptor& d, const char* key, const char* cls)
{
    const ActionValue& v = d.expect(id(key), DescType::Object);
    if (v.classOrUnitOrEnumType != id(cls))
        refuse(std::string("\"") + key + "\" 的类 \"" + typeIdToCharId(v.classOrUnitOrEnumType) + "\"");
    return *v.object;
}

std::int32_t enumerated(const ActionDescriptor& d, const char* key, const char* type)
{
    const ActionValue& v = d.expect(id(key), DescType::Enumerated);
    if (v.classOrUnitOrEnumType != id(type))
        refuse(std::string("\"") + key + "\" 的枚举类型 \"" + typeIdToCharId(v.classOrUnitOrEnumType) + "\"");
    return v.enumValue;
}

// Keys a descriptor may hold; any other key is refused rather than silently ignored.
void onlyKeys(const ActionDescriptor& d, std::initializer_list<const char*> allowed)
{
    for (std::size_t i = 0; i < d.count(); ++i) {
        const std::int32_t key = d.keyAt(i);
        bool known = false;
        for (const char* a : allowed)
            known = known || key == id(a);
        if (!known)
            refuse("键 \"" + typeIdToCharId(key) + "\"");
    }
}

std::uint8_t colourComponent(const ActionDescriptor& colour, const char* key, const std::string& effect)
{
    const double v = colour.expect(id(key), DescType::Double).number;
    if (!(v >= 0.0 && v <= 255.0))
        automation::raise(automation::InvalidArgument, kSource,
                          effect + "颜色分量为 " + Value(v).toString() + "，必须在 0 到 255 之间");
    return static_cast<std::uint8_t>(std::lround(v));
}

// An effect's solid colour, an "RGBC" object under "Clr ".
Rgb solidColour(const ActionDescriptor& d, const std::string& effect)
{
    const ActionDescriptor& colour = object(d, "Clr ", "RGBC");
    onlyKeys(colour, {"Rd  ", "Grn ", "Bl  "});
    return {colourComponent(colour, "Rd  ", effect), colourComponent(colour, "Grn ", effect),
            colourComponent(colour, "Bl  ", effect)};
}

// A length in pixels under the effects' scale, as a whole pixel within [low, high].
int pixels(const ActionDescriptor& d, const char* key, double scale, const char* name, double low, double high)
{
    const double value = unitDouble(d, key, "#Pxl") * scale / 100.0;
    if (!(value >= low && value <= high))
        automation::raise(automation::InvalidArgument, kSource,
                          std::string(name) + "为 " + Value(value).toString() + " 像素，必须在 " + Value(low).toString() +
                              " 到 " + Value(high).toString() + " 像素之间");
    return static_cast<int>(std::lround(value));
}

// A percentage within its range; `name` says in the user's words what it is.
double inRange(double value, const char* name, double low, double high)
{
    if (!(value >= low && value <= high))
        automation::raise(automation::InvalidArgument, kSource,
                          std::string(name) + "为 " + Value(value).toString() + "%，必须在 " + Value(low).toString() +
                              "% 到 " + Value(high).toString() + "% 之间");
    return value;
}

double percent(const ActionDescriptor& d, const char* key, const char* name, double low, double high)
{
    return inRange(unitDouble(d, key, "#Prc"), name, low, high);
}

std::vector<CurvePoint> readContour(const ActionDescriptor& d)
{
    const ActionDescriptor& contour = object(d, "TrnS", "ShpC");
    onlyKeys(contour, {"Nm  ", "Crv "});
    const ActionValue& curve = contour.expect(id("Crv "), DescType::List);
    std::vector<CurvePoint> points;
    for (const ActionValue& point : curve.list->items()) {
        if (point.type != DescType::Object || point.classOrUnitOrEnumType != id("CrPt"))
            refuse("等高线中不是 \"CrPt\" 的点");
        const double x = point.object->expect(id("Hrzn"), DescType::Double).number;
        const double y = point.object->expect(id("Vrtc"), DescType::Double).number;
        if (!(x >= 0 && x <= 255 && y >= 0 && y <= 255))
            automation::raise(automation::InvalidArgument, kSource, "等高线的点必须在 0 到 255 之间");
        points.push_back({x, y});
    }
    if (points.size() < 2)
        automation::raise(automation::InvalidArgument, kSource, "等高线至少需要两个点");
    return points;
}

OuterGlow readOuterGlow(const ActionDescriptor& d, double scale)
{
    onlyKeys(d, {"enab", "Md  ", "Clr ", "Opct", "GlwT", "Ckmt", "blur", "Nose", "ShdN", "AntA", "TrnS", "Inpr"});

    OuterGlow glow;
    glow.enabled = boolean(d, "enab");
    const std::int32_t mode = enumerated(d, "Md  ", "BlnM");
    if (mode == id("Scrn"))
        glow.mode = BlendMode::Screen;
    else if (mode == id("Nrml"))
        glow.mode = BlendMode::Normal;
    else
        refuse("混合模式 \"" + typeIdToCharId(mode) + "\"");

    glow.colour = solidColour(d, "外发光");

    glow.opacity_percent = percent(d, "Opct", "外发光不透明度", 0, 100);
    const std::int32_t technique = enumerated(d, "GlwT", "BETE");
    if (technique == id("SfBL"))
        glow.technique = GlowTechnique::Softer;
    else if (technique == id("PrBL"))
        glow.technique = GlowTechnique::Precise;
    else
        refuse("发光方法 \"" + typeIdToCharId(technique) + "\"");

    // The spread is a percentage, although the descriptor tags it with the pixel unit.
    glow.spread_percent = inRange(unitDouble(d, "Ckmt", "#Pxl"), "外发光扩展", 0, 100);
    glow.size = pixels(d, "blur", scale, "外发光大小", 0, 250);
    glow.noise_percent = percent(d, "Nose", "外发光杂色", 0, 100);
    if (glow.noise_percent != 0)
        refuse("杂色不为 0 的外发光");
    glow.jitter_percent = percent(d, "ShdN", "外发光抖动", 0, 100);
    glow.contour_anti_alias = boolean(d, "AntA");
    glow.range_percent = percent(d, "Inpr", "外发光范围", 1, 100);

    glow.contour = readContour(d);
    return glow;
}

Stroke readStroke(const ActionDescriptor& d, double scale)
{
    onlyKeys(d, {"enab", "Styl", "PntT", "Md  ", "Opct", "Sz  ", "Clr "});
    Stroke stroke;
    stroke.enabled = boolean(d, "enab");
    const std::int32_t position = enumerated(d, "Styl", "FStl");
    if (position == id("OutF"))
        stroke.position = StrokePosition::Outside;
    else if (position == id("InsF"))
        stroke.position = StrokePosition::Inside;
    else if (position == id("CtrF"))
        stroke.position = StrokePosition::Centre;
    else
        refuse("描边位置 \"" + typeIdToCharId(position) + "\"");
    // Only a solid colour; gradients and patterns are not drawn.
    if (d.find(id("PntT")) && enumerated(d, "PntT", "FrFl") != id("SClr"))
        refuse("非纯色的描边填充");
    if (enumerated(d, "Md  ", "BlnM") != id("Nrml"))
        refuse("描边混合模式 \"" + typeIdToCharId(enumerated(d, "Md  ", "BlnM")) + "\"");
    stroke.opacity_percent = percent(d, "Opct", "描边不透明度", 0, 100);
    stroke.size = pixels(d, "Sz  ", scale, "描边大小", 1, 250);
    stroke.colour = solidColour(d, "描边");
    return stroke;
}

DropShadow readDropShadow(const ActionDescriptor& d, double scale)
{
    // The editor names its knock-out option by a string identifier, which this engine's four-character
    // codes cannot carry; the layer always knocks its shadow out, as the editor's default has it.
    onlyKeys(d, {"enab", "Md  ", "Clr ", "Opct", "uglg", "lagl", "Dstn", "Ckmt", "blur", "Nose", "AntA", "TrnS"});
    DropShadow shadow;
    shadow.enabled = boolean(d, "enab");
    const std::int32_t mode = enumerated(d, "Md  ", "BlnM");
    if (mode == id("Mltp"))
        shadow.mode = BlendMode::Multiply;
    else if (mode == id("Nrml"))
        shadow.mode = BlendMode::Normal;
    else
        refuse("投影混合模式 \"" + typeIdToCharId(mode) + "\"");
    shadow.colour = solidColour(d, "投影");
    shadow.opacity_percent = percent(d, "Opct", "投影不透明度", 0, 100);
    // A document has no global light of its own here: the shadow's own angle is the one used.
    if (d.find(id("uglg")) && boolean(d, "uglg"))
        refuse("使用全局光的投影");
    const double angle = unitDouble(d, "lagl", "#Ang");
    if (!(angle >= -180 && angle <= 180))
        automation::raise(automation::InvalidArgument, kSource,
                          "投影角度为 " + Value(angle).toString() + "°，必须在 -180° 到 180° 之间");
    shadow.angle_degrees = angle;
    shadow.distance = pixels(d, "Dstn", scale, "投影距离", 0, 30000);
    // The spread is a percentage, although the descriptor tags it with the pixel unit.
    shadow.spread_percent = inRange(unitDouble(d, "Ckmt", "#Pxl"), "投影扩展", 0, 100);
    shadow.size = pixels(d, "blur", scale, "投影大小", 0, 250);
    shadow.noise_percent = percent(d, "Nose", "投影杂色", 0, 100);
    if (shadow.noise_percent != 0)
        refuse("杂色不为 0 的投影");
    shadow.contour_anti_alias = boolean(d, "AntA");
    shadow.contour = readContour(d);
    return shadow;
}

// The layer's whole effect set: at least one effect, each under its own key.
LayerEffects readLayerEffects(const ActionDescriptor& effects)
{
    onlyKeys(effects, {"Scl ", "OrGl", "FrFX", "DrSh"});
    const double scale = effects.find(id("Scl ")) ? percent(effects, "Scl ", "图层效果缩放", 1, 1000) : 100.0;
    LayerEffects result;
    if (effects.find(id("OrGl")))
        result.outer_glow = readOuterGlow(object(effects, "OrGl", "OrGl"), scale);
    if (effects.find(id("FrFX")))
        result.stroke = readStroke(object(effects, "FrFX", "FrFX"), scale);
    if (effects.find(id("DrSh")))
        result.drop_shadow = readDropShadow(object(effects, "DrSh", "DrSh"), scale);
    if (!result.outer_glow && !result.stroke && !result.drop_shadow)
        automation::raise(automation::InvalidArgument, kSource, "图层效果中没有任何效果（外发光、描边或投影）");
    return result;
}

// A seed coordinate as a whole pixel. Anything that is not a finite number within the range the
// engine takes for any coordinate is refused before it becomes an integer.
int seedCoordinate(double value, const char* axis)
{
    constexpr double kLimit = 1e9;
    if (!(std::fabs(value) <= kLimit))
        automation::raise(automation::InvalidArgument, kSource,
                          std::string("魔棒取样点的") + axis + "坐标无效：" + Value(value).toString() +
                              "（必须在 -1000000000 到 1000000000 像素之间）");
    return static_cast<int>(std::floor(value));
}

void selectSimilar(Application& app, const ActionDescriptor& d)
{
    onlyKeys(d, {"null", "T   ", "Tlrn", "AntA", "Cntg", "Mrgd"});
    const ActionDescriptor& point = object(d, "T   ", "Pnt ");
    onlyKeys(point, {"Hrzn", "Vrtc"});
    const int x = seedCoordinate(unitDouble(point, "Hrzn", "#Pxl"), "横");
    const int y = seedCoordinate(unitDouble(point, "Vrtc", "#Pxl"), "纵");
    const std::int32_t tolerance = d.expect(id("Tlrn"), DescType::Integer).integer;
    if (tolerance < 0 || tolerance > 255)
        automation::raise(automation::InvalidArgument, kSource, "容差必须在 0 到 255 之间");
    const bool antiAlias = d.find(id("AntA")) ? boolean(d, "AntA") : true;
    if (d.find(id("Cntg")) == nullptr || boolean(d, "Cntg"))
        refuse("连续的魔棒选区");
    if (d.find(id("Mrgd")) && boolean(d, "Mrgd"))
        refuse("对所有图层取样的魔棒选区");

    Ref<DocumentObject> doc = app.activeDocument();
    if (!doc)
        automation::raise(automation::InvalidArgument, kSource, "没有打开的文档");
    Document& document = doc->document();
    engine([&] { document.select_similar(x, y, tolerance, antiAlias); });
}

void setLayerEffects(Application& app, const ActionDescriptor& d)
{
    onlyKeys(d, {"null", "T   "});
    const LayerEffects effects = readLayerEffects(object(d, "T   ", "Lefx"));
    Ref<DocumentObject> doc = app.activeDocument();
    if (!doc)
        automation::raise(automation::InvalidArgument, kSource, "没有打开的文档");
    Document& document = doc->document();
    const int layer = document.active_layer();
    engine([&] { document.set_layer_effects(layer, effects); });
}

}  // namespace

void Application::executeAction(std::int32_t eventId, const Ref<ActionDescriptor>& descriptor,
                                const automation::Value& dialogMode)
{
    if (!dialogMode.isEmpty()) {
        const std::int32_t mode = dialogMode.toInt32();
        if (mode < 1 || mode > 3)
            automation::raise(automation::InvalidArgument, kSource, "无效的对话框模式");
    }
    // Recorded before it is checked, so that a refused action can be seen too.
    played_->add(automation::Array{eventId, Value(descriptor), dialogMode});
    if (played_->count() > 64)
        played_->remove(Value(1));

    if (eventId != id("setd"))
        refuse("事件 \"" + typeIdToCharId(eventId) + "\"");
    if (!descriptor)
        refuse("没有描述符的 \"setd\"");
    const ActionValue& target = descriptor->expect(id("null"), DescType::Reference);
    const auto& elements = target.reference->elements();
    if (elements.size() == 1 && isProperty(elements[0], "Chnl", "fsel"))
        selectSimilar(*this, *descriptor);
    else if (elements.size() == 2 && isProperty(elements[0], "Prpr", "Lefx") && isTargetLayer(elements[1]))
        setLayerEffects(*this, *descriptor);
    else
        refuse("\"setd\" 的目标");
}

}  // namespace imaging::server
