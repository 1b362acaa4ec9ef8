/*
 * Reads, checks and writes chain files as JSON. parseChain lets Qt parse the bytes and turns a
 * syntax error into a ChainFileError carrying the line of the failing offset. It then hands the
 * root to Reader, which walks it member by member and throws at the first unknown member, missing
 * value or wrong type. Reader takes the error's line from a path-to-line table that jsonValueLines
 * builds over the same bytes. readChainFile and writeChainFile add file access and system error
 * text around parseChain and chainJson, and chainJson writes the same shape Reader accepts.
 */
#include "batch/chain_file.h"

#include "json_lines.h"

#include "base/system_error_text.h"
#include "base/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cmath>
#include <limits>

namespace batch {

namespace {

// A line of 0 or less means the error belongs to the whole file, so the message names no line;
// Reader yields 0 for any path missing from its line table.
QString message(const QString& file, int line, const QString& reason)
{
    if (line > 0)
        return QStringLiteral("处理链文件“%1”第 %2 行：%3").arg(file).arg(line).arg(reason);
    return QStringLiteral("处理链文件“%1”：%2").arg(file, reason);
}

const char* typeName(const ParameterValue& value)
{
    // The names must follow the order of ParameterValue's alternatives, since index() picks one by
    // position; parameter() maps the same four words back to bool, int32, double and string.
    static const char* const names[] = {"boolean", "integer", "real", "text"};
    return names[value.index()];
}

// Reads one parsed document, naming the line of whatever is wrong.
class Reader {
public:
    // The whole text is scanned once here, so each later failure only looks up its path, such as
    // "links[0].plugin", in the table.
    Reader(const QByteArray& text, const QString& file) : file_(file), lines_(jsonValueLines(text)) {}

    Chain chain(const QJsonValue& root)
    {
        // The root has the empty path, which the line table maps to the line where the document
        // starts.
        const QJsonObject top = object(root, QString(), {"format", "version", "edgePadding", "flashFrames", "links"});
        if (top.value("format").toString() != ChainFormatName)
            fail("format", QStringLiteral("不是处理链文件（format 应为 \"%1\"）").arg(ChainFormatName));
        const QJsonValue version = top.value("version");
        // A version stored as text fails here too, since isDouble() is false; a missing version is
        // reported at the root's line, as it has no line of its own.
        if (!version.isDouble() || version.toDouble() != ChainFormatVersion)
            fail(top.contains("version") ? "version" : QString(),
                 QStringLiteral("不支持的版本 %1（本程序读取版本 %2）")
                     .arg(version.isUndefined() ? QStringLiteral("（缺少）") : version.toVariant().toString())
                     .arg(ChainFormatVersion));
        Chain result;
        // Optional: when absent, the Chain's own default stays.
        if (top.contains("edgePadding")) {
            if (!top.value("edgePadding").isBool())
                fail("edgePadding", QStringLiteral("“edgePadding”应为 true 或 false"));
            result.edgePadding = top.value("edgePadding").toBool();
        }
        if (top.contains("flashFrames")) {
            // A non-string value reads as empty text and so fails the check below, as does any
            // word other than the two allowed.
            const QString frames = top.value("flashFrames").toString();
            if (frames != "separate" && frames != "strip")
                fail("flashFrames", QStringLiteral("“flashFrames”应为 \"separate\" 或 \"strip\""));
            result.flashFrames = frames == "strip" ? FlashFrames::Strip : FlashFrames::Separate;
        }
        // links is required; array() reports a missing one at its parent, here the root.
        const QJsonArray links = array(top.value("links"), "links");
        for (qsizetype i = 0; i < links.size(); ++i)
            result.links.push_back(link(links[i], QStringLiteral("links[%1]").arg(i)));
        return result;
    }

private:
    [[noreturn]] void fail(const QString& path, const QString& reason) const
    {
        throw ChainFileError(file_, lines_.value(path, 0), reason);
    }

    // Every key is checked against the allowed set, so a misspelled member is refused at its own
    // line instead of being ignored.
    QJsonObject object(const QJsonValue& value, const QString& path, const QSet<QString>& members) const
    {
        if (!value.isObject())
            fail(path, QStringLiteral("这里应为对象"));
        const QJsonObject object = value.toObject();
        for (const QString& key : object.keys())
            if (!members.contains(key))
                fail(member(path, key), QStringLiteral("未知的成员“%1”").arg(key));
        return object;
    }

    // A missing array has no line of its own, so the error points at the object that should hold
    // it: for "links[2].parameters" that is "links[2]".
    QJsonArray array(const QJsonValue& value, const QString& path) const
    {
        if (!value.isArray())
            fail(value.isUndefined() ? parentOf(path) : path, QStringLiteral("缺少数组“%1”").arg(path));
        return value.toArray();
    }

    // Both a missing key and an empty string fail; a missing key is reported at the enclosing
    // object's line.
    QString text(const QJsonObject& object, const QString& path, const QString& key) const
    {
        const QJsonValue value = object.value(key);
        if (!value.isString() || value.toString().isEmpty())
            fail(value.isUndefined() ? path : member(path, key), QStringLiteral("“%1”应为非空文本").arg(key));
        return value.toString();
    }

    Link link(const QJsonValue& value, const QString& path) const
    {
        const QJsonObject object = this->object(value, path, {"plugin", "progId", "parameters"});
        Link result;
        const QString plugin = text(object, path, "plugin");
        // The name is a folder under plug-ins/: it must not lead anywhere else.
        if (plugin.contains('/') || plugin.startsWith('.'))
            fail(member(path, "plugin"), QStringLiteral("插件名“%1”不是一个文件夹名").arg(plugin));
        result.plugin = plugin.toStdString();
        // Without a progId, the id is derived from the plugin name by pluginProgId.
        result.progId = object.contains("progId") ? text(object, path, "progId").toStdString()
                                                  : pluginProgId(result.plugin);
        const QString parametersPath = member(path, "parameters");
        // parameters is optional and an absent one gives an empty list, but a present value that
        // is not an array still fails.
        const QJsonArray parameters = object.contains("parameters") ? array(object.value("parameters"), parametersPath)
                                                                    : QJsonArray();
        QSet<QString> names;
        for (qsizetype i = 0; i < parameters.size(); ++i) {
            const QString at = QStringLiteral("%1[%2]").arg(parametersPath).arg(i);
            Parameter parameter = this->parameter(parameters[i], at);
            // The collection a plug-in receives matches keys without regard to case.
            if (names.contains(QString::fromStdString(parameter.name).toLower()))
                fail(member(at, "name"), QStringLiteral("参数“%1”重复").arg(QString::fromStdString(parameter.name)));
            // Names are stored lower-cased, so "Flash" after "flash" is a duplicate, reported at
            // the second one's name line.
            names.insert(QString::fromStdString(parameter.name).toLower());
            result.parameters.push_back(std::move(parameter));
        }
        return result;
    }

    Parameter parameter(const QJsonValue& value, const QString& path) const
    {
        const QJsonObject object = this->object(value, path, {"name", "type", "value"});
        Parameter result;
        result.name = text(object, path, "name").toStdString();
        const QString type = text(object, path, "type");
        const QJsonValue v = object.value("value");
        // A missing value is reported at the parameter object's own line, since "value" has no
        // entry in the table.
        const QString at = v.isUndefined() ? path : member(path, "value");
        // A branch is taken only when the type word and the JSON kind agree; the two fail branches
        // below tell an unknown type word apart from a value of the wrong kind.
        if (type == "boolean" && v.isBool()) {
            result.value = v.toBool();
        } else if (type == "integer" && v.isDouble()) {
            const double d = v.toDouble();
            // Qt holds every JSON number as a double, so the integer rule is checked by hand: 7
            // gives 7, while 7.5 and 2147483648 fail.
            if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() ||
                d > std::numeric_limits<std::int32_t>::max())
                fail(at, QStringLiteral("“%1”应为 -2147483648 到 2147483647 之间的整数").arg(QString::fromStdString(result.name)));
            result.value = static_cast<std::int32_t>(d);
        } else if (type == "real" && v.isDouble()) {
            result.value = v.toDouble();
        } else if (type == "text" && v.isString()) {
            result.value = v.toString().toStdString();
        } else if (type != "boolean" && type != "integer" && type != "real" && type != "text") {
            fail(member(path, "type"),
                 QStringLiteral("未知的参数类型“%1”（可用 boolean、integer、real、text）").arg(type));
        } else {
            fail(at, QStringLiteral("参数“%1”的值不是 %2 类型").arg(QString::fromStdString(result.name), type));
        }
        return result;
    }

    // Paths are joined the way jsonValueLines builds them: "links[0]" with "plugin" gives
    // "links[0].plugin", and the empty root path adds no dot.
    static QString member(const QString& path, const QString& key) { return path.isEmpty() ? key : path + '.' + key; }
    static QString parentOf(const QString& path)
    {
        const qsizetype dot = path.lastIndexOf('.');
        return dot < 0 ? QString() : path.left(dot);
    }

    QString file_;
    QHash<QString, int> lines_;
};

// Strings become QString; bool, int32 and double go into QJsonValue directly, where the int32 is
// stored as a JSON number.
QJsonValue jsonValue(const ParameterValue& value)
{
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return QString::fromStdString(v);
            else
                return v;
        },
        value);
}

}  // namespace

// what() holds the full message, while the line and the bare reason are kept apart as well.
ChainFileError::ChainFileError(const QString& file, int line, const QString& reason)
    : std::runtime_error(message(file, line, reason).toStdString()), line_(line), reason_(reason)
{
}

Chain parseChain(const QByteArray& text, const QString& file)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A syntax error has no path, so its line is counted from the byte offset Qt reports.
    if (error.error != QJsonParseError::NoError)
        throw ChainFileError(file, lineAt(text, error.offset),
                             QStringLiteral("不是有效的 JSON（%1）").arg(error.errorString()));
    // An array root is passed on, so Reader refuses it with its "should be an object" message at
    // the document's first line.
    return Reader(text, file).chain(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
}

Chain readChainFile(const QString& path)
{
    if (QFileInfo(path).isDir())
        throw ChainFileError(path, 0, QStringLiteral("这是一个文件夹，不是处理链文件"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ChainFileError(path, 0, QStringLiteral("无法打开（%1）").arg(QString::fromStdString(base::systemErrorText(errno))));
    return parseChain(file.readAll(), path);
}

QByteArray chainJson(const Chain& chain)
{
    QJsonArray links;
    for (const Link& link : chain.links) {
        QJsonArray parameters;
        for (const Parameter& parameter : link.parameters)
            parameters.append(QJsonObject{{"name", QString::fromStdString(parameter.name)},
                                          {"type", typeName(parameter.value)},
                                          {"value", jsonValue(parameter.value)}});
        // progId is always written out, even when it is the one pluginProgId would give.
        links.append(QJsonObject{{"plugin", QString::fromStdString(link.plugin)},
                                 {"progId", QString::fromStdString(link.progId)},
                                 {"parameters", parameters}});
    }
    // edgePadding and flashFrames are added only when set, so a plain chain writes just the
    // members Reader requires.
    QJsonObject top{{"format", ChainFormatName}, {"version", ChainFormatVersion}, {"links", links}};
    if (chain.edgePadding)
        top.insert("edgePadding", true);
    if (chain.flashFrames != FlashFrames::None)
        top.insert("flashFrames", chain.flashFrames == FlashFrames::Strip ? "strip" : "separate");
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

void writeChainFile(const QString& path, const Chain& chain)
{
    // saveWholeFile returns 0 on success and an error number otherwise, which becomes the message.
    if (const int error = base::saveWholeFile(path, chainJson(chain)))
        throw ChainFileError(path, 0, QStringLiteral("无法保存（%1）").arg(QString::fromStdString(base::systemErrorText(error))));
}

}  // namespace batch
