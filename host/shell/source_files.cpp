/*
 * Lists the files in a folder whose names end in "png", and reads one file's size and times; both
 * raise automation errors whose description names the folder or path. listSourceFiles walks the
 * directory once and sorts names that survive a UTF-8 round trip from those that do not.
 * sourcePath joins a folder and a listed name into the path that readFileDetails takes.
 */
#include "shell/source_files.h"

#include "automation/error.h"
#include "base/system_error_text.h"

#include <QFileInfo>

#include <filesystem>
#include <string>
#include <system_error>

namespace texmill {

namespace {

constexpr std::string_view errorSource = "texmill";

bool endsInPng(const std::string& name)
{
    // Byte-wise is character-wise here: "png" is ASCII, and no byte of a longer UTF-8
    // character is.
    return name.size() >= 3 && name.compare(name.size() - 3, 3, "png") == 0;
}

[[noreturn]] void invalidFolder(const QString& folder, int why)
{
    // A zero `why` adds no bracketed reason, as for an empty folder, where there is no system
    // error to report.
    automation::raise(automation::PathNotFound, errorSource,
                      automation::standardDescription(automation::PathNotFound) + "：" + folder.toStdString() +
                          (why == 0 ? std::string() : "（" + base::systemErrorText(why) + "）"));
}

}  // namespace

SourceListing listSourceFiles(const QString& folder)
{
    if (folder.isEmpty())
        invalidFolder(folder, 0);
    // Opening the listing is the test: it fails for whatever is no readable folder, with the reason.
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::path(folder.toStdString()), error);
    SourceListing listing;
    // The loop ends on the first error, whether from opening or from advancing, and the raise
    // below then drops whatever was already listed.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().native();
        std::error_code typeError;
        // An entry whose type cannot be read counts as no regular file, so it is skipped instead
        // of failing the listing.
        if (!endsInPng(name) || !entries->is_regular_file(typeError))
            continue;
        const QString text = QString::fromUtf8(name);
        // Invalid UTF-8 decodes with replacement characters, so encoding it again no longer gives
        // the same bytes.
        if (text.toUtf8().toStdString() == name)
            listing.names.append(text);
        else
            listing.unusableNames.append(text);
    }
    if (error)
        invalidFolder(folder, error.value());
    return listing;
}

QString sourcePath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

FileDetails readFileDetails(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        automation::raise(automation::FileNotFound, errorSource,
                          automation::standardDescription(automation::FileNotFound) + "：" + path.toStdString());
    FileDetails details;
    details.sizeBytes = file.size();
    details.created = file.birthTime().isValid() ? file.birthTime() : file.metadataChangeTime();
    details.modified = file.lastModified();
    return details;
}

}  // namespace texmill
