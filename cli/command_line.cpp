/*
 * Turns texmill-batch's arguments into a CommandLine and writes its help text. One option table
 * feeds both QCommandLineParser and helpText, so what is accepted and what is listed stay the
 * same. The parser reads the named options, while --link and --set are read a second time from the
 * raw arguments, because only their order ties each setting to its link. Each value is checked as
 * it is read, and a bad one ends parsing with a UsageError carrying its message.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cstring>

namespace cli {

namespace {

// One row of the table that both the parser and the help text are built from.
struct Option {
    QStringList names;
    QString valueName;  // empty for a switch
    QString description;
};

const std::vector<Option>& options()
{
    // Built once on the first call; the order here is the order of the help text.
    static const std::vector<Option> all = {
        {{"c", "chain"}, "文件", "处理链文件（JSON，见 docs/chain-file.md）"},
        {{"link"}, "插件", "在处理链末尾加一个插件环节（可多次给出）"},
        {{"set"}, "键=值", "设置最近一个 --link 环节的参数：true/false、整数、实数、#RRGGBB 颜色，其余为文本"},
        {{"plug-ins"}, "文件夹", "插件所在的文件夹（默认：程序旁的 plug-ins）"},
        {{"j", "jobs"}, "N", "同时运行的工作进程数（默认：处理器核数）"},
        {{"r", "recursive"}, "", "包括子文件夹，并在输出文件夹中保持同样的结构"},
        {{"existing"}, "方式", "输出文件已存在时：overwrite（覆盖，默认）、skip（跳过）、error（不开始运行）"},
        {{"resume"}, "", "继续上次中断的运行：跳过已用同一处理链完成的输出"},
        {{"keep-going"}, "", "某个文件失败时继续处理其余文件（默认）"},
        {{"fail-fast"}, "", "第一个文件失败时停止"},
        {{"timeout"}, "秒", "每个文件的时间上限（默认 600，0 为不限）"},
        {{"shard"}, "I/N", "只处理 N 份中的第 I 份（I 从 0 到 N-1），供多台机器分担"},
        {{"report"}, "文件", "把每个文件的结果和汇总写成 JSON 报告"},
        {{"dry-run"}, "", "只列出计划，不处理任何文件"},
        {{"in-place"}, "", "允许输出文件夹就是输入文件夹（覆盖源文件）"},
        {{"flash-frames"}, "方式", "闪烁的发光写成四帧：separate（NAME_0.png … NAME_3.png）或 strip（一张四倍宽的横条）"},
        {{"edge-padding"}, "", "完全透明的像素取最近的可见像素的颜色（而不是白色），纹理过滤和 mipmap 时边缘不出光晕"},
        {{"q", "quiet"}, "", "只显示错误"},
        {{"v", "verbose"}, "", "显示每个文件的结果，包括跳过的文件"},
        {{"version"}, "", "显示版本"},
        {{"h", "help"}, "", "显示本帮助"},
    };
    return all;
}

// Rejects text that is not a whole integer, such as "3.5" or "two", and any value below minimum: 1
// for --jobs, 0 for --timeout, where 0 means no limit.
int positiveNumber(const QString& text, const QString& option, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        throw UsageError(QStringLiteral("--%1 的值“%2”应为不小于 %3 的整数").arg(option, text).arg(minimum));
    return value;
}

// --link and --set are read in the order given, since each --set belongs to the link before it.
std::vector<LinkArgument> linkArguments(const QStringList& arguments)
{
    std::vector<LinkArgument> links;
    // Starts at 1 to skip the program's own name, and stops at "--", after which nothing is an
    // option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--")
            break;
        for (const char* name : {"--link", "--set"}) {
            QString value;
            // Both "--link Glow" and "--link=Glow" are accepted. The spaced form takes the next
            // argument as the value and steps i past it, so that value is never read as an option
            // itself.
            if (argument == name && i + 1 < arguments.size())
                value = arguments[++i];
            else if (argument.startsWith(QString(name) + '='))
                value = argument.mid(qsizetype(std::strlen(name)) + 1);
            else
                continue;
            // A --link opens a new link with no settings, and each later --set adds to the newest
            // one.
            if (QLatin1String(name) == "--link") {
                links.push_back({value, {}});
            } else {
                if (links.empty())
                    throw UsageError(QStringLiteral("--set %1 之前没有 --link").arg(value));
                // An equals sign at 0 (empty key) or missing (-1) is rejected. "Opacity=60" splits
                // at 7 into "Opacity" and "60", and "a=b=c" gives key "a" and value "b=c".
                const qsizetype equals = value.indexOf('=');
                if (equals <= 0)
                    throw UsageError(QStringLiteral("--set 的值“%1”应为 键=值").arg(value));
                links.back().settings.emplace_back(value.left(equals), value.mid(equals + 1));
            }
        }
    }
    return links;
}

batch::Shard shardOf(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text);
    const int index = match.hasMatch() ? match.captured(1).toInt() : -1;
    const int count = match.hasMatch() ? match.captured(2).toInt() : 0;
    // "2/4" passes; "4/4", "0/0" and text that does not match (index -1, count 0) are all
    // rejected.
    if (count < 1 || index < 0 || index >= count)
        throw UsageError(QStringLiteral("--shard 的值“%1”应为 I/N，I 从 0 到 N-1").arg(text));
    return {index, count};
}

batch::Existing existingOf(const QString& text)
{
    if (text == "overwrite")
        return batch::Existing::Overwrite;
    if (text == "skip")
        return batch::Existing::Skip;
    if (text == "error")
        return batch::Existing::Error;
    throw UsageError(QStringLiteral("--existing 的值“%1”应为 overwrite、skip 或 error").arg(text));
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    for (const Option& option : options())
        parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
    // Unknown options and missing option values end here, before any field is set.
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText());

    CommandLine line;
    line.help = parser.isSet("help");
    line.version = parser.isSet("version");
    // Help and version need no inputs, so they return before the positional checks.
    if (line.help || line.version)
        return line;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2)
        throw UsageError(QStringLiteral("需要给出输入（文件夹或 PNG 文件）和输出文件夹"));
    // Every positional argument except the last is an input; "a.png b.png out/" gives two inputs
    // and the output folder out/.
    line.inputs = positional.mid(0, positional.size() - 1);
    line.outputFolder = positional.last();

    line.chainFile = parser.value("chain");
    line.links = linkArguments(arguments);
    // The test holds when both sources are missing or both are given; the message tells the two
    // cases apart.
    if (line.chainFile.isEmpty() == line.links.empty())
        throw UsageError(line.links.empty() ? QStringLiteral("需要处理链：用 --chain 给出文件，或用 --link 逐个给出插件")
                                            : QStringLiteral("--chain 和 --link 只能用其中一种"));
    line.pluginFolder = parser.value("plug-ins");
    if (parser.isSet("jobs"))
        line.jobs = positiveNumber(parser.value("jobs"), "jobs", 1);
    line.recursive = parser.isSet("recursive");
    if (parser.isSet("existing"))
        line.existing = existingOf(parser.value("existing"));
    line.resume = parser.isSet("resume");
    // Either one alone is accepted, and so is neither; only failFast is stored, so keep-going is
    // what happens when fail-fast is absent.
    if (parser.isSet("fail-fast") && parser.isSet("keep-going"))
        throw UsageError(QStringLiteral("--fail-fast 和 --keep-going 只能用其中一个"));
    line.failFast = parser.isSet("fail-fast");
    if (parser.isSet("timeout"))
        line.timeoutSeconds = positiveNumber(parser.value("timeout"), "timeout", 0);
    if (parser.isSet("shard"))
        line.shard = shardOf(parser.value("shard"));
    line.reportFile = parser.value("report");
    line.dryRun = parser.isSet("dry-run");
    line.inPlace = parser.isSet("in-place");
    line.edgePadding = parser.isSet("edge-padding");
    if (parser.isSet("flash-frames")) {
        const QString frames = parser.value("flash-frames");
        if (frames != "separate" && frames != "strip")
            throw UsageError(QStringLiteral("--flash-frames 的值“%1”应为 separate 或 strip").arg(frames));
        // Left unset unless given, so the run keeps the chain file's own choice.
        line.flashFrames = frames == "strip" ? batch::FlashFrames::Strip : batch::FlashFrames::Separate;
    }
    line.quiet = parser.isSet("quiet");
    line.verbose = parser.isSet("verbose");
    if (line.quiet && line.verbose)
        throw UsageError(QStringLiteral("-q 和 -v 只能用其中一个"));
    return line;
}

QString helpText()
{
    QString text = QStringLiteral(
        "用法：texmill-batch [选项] 输入 输出\n"
        "用处理链批量处理 PNG 纹理：输入是一个文件夹（或若干 PNG 文件），每个结果以同样的名字保存到输出文件夹。\n"
        "\n选项：\n");
    for (const Option& option : options()) {
        QStringList spelled;
        for (const QString& name : option.names)
            spelled.append((name.size() == 1 ? "-" : "--") + name);
        QString left = spelled.join(", ");
        if (!option.valueName.isEmpty())
            left += ' ' + option.valueName;
        // Chinese characters take two columns of a terminal.
        qsizetype columns = 0;
        // From U+2E80 up, each character counts as two columns. "-c, --chain 文件" is 12 + 2 × 2 =
        // 16 columns, so 10 spaces pad it to 26; std::max keeps at least one space when the left
        // side is longer than that.
        for (const QChar c : left)
            columns += c.unicode() >= 0x2E80 ? 2 : 1;
        text += "  " + left + QString(std::max<qsizetype>(1, 26 - columns), ' ') + option.description + '\n';
    }
    text += QStringLiteral(
        "\n退出码：0 全部完成，1 有文件失败，2 用法错误或处理链无法使用，130 被中断。\n"
        "示例：texmill-batch -c glow.json textures/ out/\n"
        "      texmill-batch --link Glow --set Opacity=60 --set Color=#FFD700 -r textures/ out/\n");
    return text;
}

}  // namespace cli
