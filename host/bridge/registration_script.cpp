/*
 * Builds the registry script that repairs the engine's registration. escapeForRegistryScript makes
 * the chosen folder fit inside a quoted script string, and writeRegistrationScript copies the
 * template line by line with every folder marker replaced by it. The template is read whole before
 * the script is opened. The script goes through a save file that replaces any earlier script only
 * on a successful commit, so a failure leaves the old one as it was.
 */
#include "bridge/registration_script.h"

#include "automation/error.h"

#include <QFile>
#include <QSaveFile>

namespace texmill {

namespace {

constexpr std::string_view errorSource = "PhotoshopSupport";

QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::string replaceAll(std::string line, std::string_view marker, std::string_view replacement)
{
    // The search resumes after the inserted text, so a replacement that itself holds the marker is
    // not expanded again: with replacement %replaceX, the line a%replaceb becomes a%replaceXb and
    // the next search starts past the X.
    for (std::size_t at = line.find(marker); at != std::string::npos;
         at = line.find(marker, at + replacement.size()))
        line.replace(at, marker.size(), replacement);
    return line;
}

}  // namespace

std::string escapeForRegistryScript(std::string_view folder)
{
    std::string escaped;
    escaped.reserve(folder.size());
    for (const char c : folder) {
        if (c == '\r' || c == '\n' || c == '\0')
            automation::raise(automation::InvalidArgument, errorSource, "文件夹名称含有换行符，无法写入注册表脚本");
        // A backslash is doubled and a quote gets one in front, so the folder C:\Tools is written
        // as C:\\Tools.
        if (c == '\\' || c == '"')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void writeRegistrationScript(const std::filesystem::path& templateFile, const std::filesystem::path& script,
                             std::string_view replacement)
{
    QFile source(qtPath(templateFile));
    if (!source.open(QIODevice::ReadOnly))
        automation::raise(automation::FileNotFound, errorSource,
                          automation::standardDescription(automation::FileNotFound) + "：" + templateFile.string());
    const QByteArray text = source.readAll();
    // A read error after a successful open is reported as the same missing template.
    if (source.error() != QFileDevice::NoError)
        automation::raise(automation::FileNotFound, errorSource,
                          automation::standardDescription(automation::FileNotFound) + "：" + templateFile.string());

    QSaveFile target(qtPath(script));
    // The script is replaced by a rename; the directory must take new files, not the old one.
    target.setDirectWriteFallback(false);
    const auto cannotWrite = [&] {
        automation::raise(automation::PathFileAccessError, errorSource,
                          automation::standardDescription(automation::PathFileAccessError) + "：" + script.string());
    };
    if (!target.open(QIODevice::WriteOnly))
        cannotWrite();

    // Lines end at LF; a CR before it belongs to the line end. A last line without a line end
    // is still a line; an empty template gives an empty script.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        // This also drops a CR that ends the text without an LF, so the template a CR LF b CR
        // gives a CR LF b CR LF.
        if (end > start && text[end - 1] == '\r')
            --end;
        const std::string line = replaceAll(text.mid(start, end - start).toStdString(), FolderMarker, replacement);
        target.write(line.data(), static_cast<qint64>(line.size()));
        target.write("\r\n", 2);
        start = next;
    }
    // Write errors are kept by the save file and surface here as a failed commit, so a failed
    // write leaves the earlier script in place.
    if (!target.commit())
        cannotWrite();
}

}  // namespace texmill
