#include "link_chain.h"

#include "batch/chain_values.h"

#include "automation/collection.h"
#include "automation/error.h"
#include "automation/server.h"

#include <QRegularExpression>

#include <cmath>

namespace cli {

namespace {

std::vector<batch::Parameter> untouchedValues(const QString& plugin)
{
    const std::string progId = (plugin + "control." + plugin).toStdString();
    const automation::Value control(automation::createObject(progId));
    const automation::Value packed = control.call("pack");
    const auto* collection = dynamic_cast<const automation::Collection*>(packed.toObject().get());
    if (!collection)
        throw UsageError(QStringLiteral("插件“%1”的参数控件没有给出参数集合").arg(plugin));
    return batch::frozenParameters(*collection);
}

}  // namespace

batch::ParameterValue settingValue(const QString& text)
{
    if (text == "true" || text == "false")
        return text == "true";
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    static const QRegularExpression colour(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    bool ok = false;
    if (whole.match(text).hasMatch()) {
        const int value = text.toInt(&ok);
        if (ok)
            return std::int32_t{value};
    }
    if (const QRegularExpressionMatch rgb = colour.match(text); rgb.hasMatch()) {
        const auto component = [&](int n) { return rgb.captured(n).toInt(nullptr, 16); };
        return std::int32_t{component(1) | component(2) << 8 | component(3) << 16};
    }
    if (real.match(text).hasMatch()) {
        const double value = text.toDouble(&ok);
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
        try {
            link.parameters = untouchedValues(argument.plugin);
        } catch (const automation::Error& error) {
            throw UsageError(QStringLiteral("无法取得插件“%1”的默认参数：%2")
                                 .arg(argument.plugin, QString::fromStdString(error.description())));
        }
        for (const auto& [key, text] : argument.settings) {
            const auto parameter = std::find_if(link.parameters.begin(), link.parameters.end(), [&](const batch::Parameter& p) {
                return QString::fromStdString(p.name).compare(key, Qt::CaseInsensitive) == 0;
            });
            if (parameter == link.parameters.end()) {
                QStringList known;
                for (const batch::Parameter& p : link.parameters)
                    known.append(QString::fromStdString(p.name));
                throw UsageError(QStringLiteral("插件“%1”没有参数“%2”（它的参数：%3）")
                                     .arg(argument.plugin, key, known.join(QStringLiteral("、"))));
            }
            parameter->value = settingValue(text);
        }
        chain.links.push_back(std::move(link));
    }
    return chain;
}

}  // namespace cli
