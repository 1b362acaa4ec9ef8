/*
 * Builds a batch chain from --link and --set arguments. For each link it creates the plug-in's
 * parameter control through automation, takes the collection that its pack call returns as the
 * default values, and reads its ParameterTable when the control has one. Each --set key is matched
 * against those defaults without regard to case, converted by settingValue, and then checked
 * against the table's kind and range. Every problem, including automation errors while defaults
 * are fetched, surfaces as a UsageError before any file is processed.
 */
#include "link_chain.h"

#include "batch/chain_values.h"

#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"

#include <QRegularExpression>

#include <cmath>
#include <map>
#include <variant>

namespace cli {

namespace {

// What a plug-in's parameter table says of one parameter.
struct Declared {
    // checkSetting compares only Switch and Colour by name; every other kind is checked as a whole
    // number between low and high.
    QString kind;  // Integer, Colour, Choice or Switch
    std::int32_t low = 0, high = 0;
};

// What the control of a link gives before any value is set: its packed defaults and, when it
// has one, its parameter table by key (lower case, as keys match).
struct Untouched {
    std::vector<batch::Parameter> values;
    std::map<QString, Declared> table;
};

const automation::Collection* asCollection(const automation::Value& value)
{
    return dynamic_cast<const automation::Collection*>(value.toObject().get());
}

// The control's ParameterTable; none for a control without one, whose values are checked only
// by the plug-in itself, in the workers' probe.
std::map<QString, Declared> declaredTable(const automation::Value& control, const QString& plugin)
{
    automation::Value described;
    try {
        described = control.get("ParameterTable");
    } catch (const automation::Error& error) {
        // A control without this member is not an error, only a plug-in with no table; any other
        // automation error propagates.
        if (error.number() == automation::ObjectDoesNotSupportMember)
            return {};
        throw;
    }
    const automation::Collection* table = asCollection(described);
    if (!table)
        throw UsageError(QStringLiteral("插件“%1”的参数控件给出的参数表不是集合").arg(plugin));
    std::map<QString, Declared> declared;
    for (const auto& entry : *table) {
        const automation::Collection* fields = asCollection(entry.value);
        if (!fields || !entry.key)
            throw UsageError(QStringLiteral("插件“%1”的参数表中有无法读取的项").arg(plugin));
        // Keys are stored in lower case, so the lookup by packed parameter name matches whatever
        // its case; two keys that differ only in case leave the later entry.
        declared[QString::fromStdString(*entry.key).toLower()] = {QString::fromStdString(fields->item("Kind").toString()),
                                                                  fields->item("Low").toInt32(),
                                                                  fields->item("High").toInt32()};
    }
    return declared;
}

Untouched untouched(const QString& plugin)
{
    // The ProgID is the plug-in name, then "control.", then the name again: for Glow,
    // "Glowcontrol.Glow".
    const std::string progId = (plugin + "control." + plugin).toStdString();
    const automation::Value control(automation::createObject(progId));
    const automation::Value packed = control.call("pack");
    const auto* collection = asCollection(packed);
    if (!collection)
        throw UsageError(QStringLiteral("插件“%1”的参数控件没有给出参数集合").arg(plugin));
    return {batch::frozenParameters(*collection), declaredTable(control, plugin)};
}

// Refuses a --set value that the parameter's declaration does not allow, naming the plug-in,
// the key and what it must be, so a bad value stops the run before any file is touched.
void checkSetting(const QString& plugin, const QString& key, const QString& text, const batch::ParameterValue& value,
                  const Declared& declared)
{
    const QString range = QStringLiteral("%1 到 %2").arg(declared.low).arg(declared.high);
    const QString named = QStringLiteral("插件“%1”的参数“%2”").arg(plugin, key);
    if (declared.kind == "Switch") {
        if (!std::holds_alternative<bool>(value))
            throw UsageError(QStringLiteral("%1应为 true 或 false，而不是“%2”").arg(named, text));
        return;
    }
    const auto* whole = std::get_if<std::int32_t>(&value);
    if (!whole) {
        // A colour also accepts #RRGGBB, but settingValue has already turned that form into an
        // integer, so reaching here means neither form parsed.
        const QString wanted = declared.kind == "Colour" ? QStringLiteral("#RRGGBB 形式的颜色或 %1 之间的整数").arg(range)
                                                         : QStringLiteral("%1 之间的整数").arg(range);
        throw UsageError(QStringLiteral("%1应为 %2，而不是“%3”").arg(named, wanted, text));
    }
    // Bounds are inclusive: against 0 to 100, a value of 100 passes and 150 is refused; against 0
    // to 250, -1 is refused.
    if (*whole < declared.low || *whole > declared.high)
        throw UsageError(QStringLiteral("%1为 %2，必须在 %3 之间").arg(named, text, range));
}

}  // namespace

batch::ParameterValue settingValue(const QString& text)
{
    // Only these exact lower-case words become booleans: "1" becomes an integer and "True" ends as
    // text.
    if (text == "true" || text == "false")
        return text == "true";
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression colour(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    bool ok = false;
    // Tried before the real-number pattern, which every whole number also matches. A digit string
    // too large for int fails toInt and falls through, becoming a double, e.g. 99999999999.
    if (whole.match(text).hasMatch()) {
        const int value = text.toInt(&ok);
        if (ok)
            return std::int32_t{value};
    }
    if (const QRegularExpressionMatch rgb = colour.match(text); rgb.hasMatch()) {
        const auto component = [&](int n) { return rgb.captured(n).toInt(nullptr, 16); };
        // Red goes into the low byte: #FFD700 gives 0xFF | 0xD7 << 8 | 0x00 << 16 = 0x00D7FF.
        return std::int32_t{component(1) | component(2) << 8 | component(3) << 16};
    }
    if (real.match(text).hasMatch()) {
        const double value = text.toDouble(&ok);
        // A result that is not finite, such as from 1e999, is kept as text rather than as a
        // double.
        if (ok && std::isfinite(value))
            return value;
    }
    return text.toStdString();
}

batch::Chain chainOfLinks(const std::vector<LinkArgument>& links)
{
    batch::Chain chain;
    for (const LinkArgument& argument : links) {
        if (argument.plugin.isEmpty() || argument.plugin.contains('/') || argument.plugin.startsWith('.'))
            throw UsageError(QStringLiteral("--link 的值“%1”不是插件名").arg(argument.plugin));
        batch::Link link{argument.plugin.toStdString(), batch::pluginProgId(argument.plugin.toStdString()), {}};
        Untouched defaults;
        try {
            defaults = untouched(argument.plugin);
        } catch (const automation::Error& error) {
            throw UsageError(QStringLiteral("无法取得插件“%1”的默认参数：%2")
                                 .arg(argument.plugin, QString::fromStdString(error.description())));
        }
        link.parameters = std::move(defaults.values);
        for (const auto& [key, text] : argument.settings) {
            // Keys match regardless of case, so color=#ffff00 sets Color; the first matching
            // parameter is the one set.
            const auto parameter = std::find_if(link.parameters.begin(), link.parameters.end(), [&](const batch::Parameter& p) {
                return QString::fromStdString(p.name).compare(key, Qt::CaseInsensitive) == 0;
            });
            // The refusal lists every packed name, so a misspelt key can be corrected from the
            // message.
            if (parameter == link.parameters.end()) {
                QStringList known;
                for (const batch::Parameter& p : link.parameters)
                    known.append(QString::fromStdString(p.name));
                throw UsageError(QStringLiteral("插件“%1”没有参数“%2”（它的参数：%3）")
                                     .arg(argument.plugin, key, known.join(QStringLiteral("、"))));
            }
            parameter->value = settingValue(text);
            // The lookup uses the packed name in lower case, matching declaredTable's keys; a
            // parameter with no table entry is left for the plug-in to check.
            if (const auto declared = defaults.table.find(QString::fromStdString(parameter->name).toLower());
                declared != defaults.table.end())
                checkSetting(argument.plugin, QString::fromStdString(parameter->name), text, parameter->value,
                             declared->second);
        }
        chain.links.push_back(std::move(link));
    }
    return chain;
}

}  // namespace cli
