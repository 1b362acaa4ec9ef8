#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The input folder's source files: which of its files are listed, and what is shown of one.
namespace texmill {

struct SourceListing {
    // The names of the listed files, in the order in which the directory gives them.
    QStringList names;
    // Matching files whose names are no valid UTF-8: a name that cannot be written as text
    // cannot be opened again from the list, so these are left out and reported.
    QStringList unusableNames;
};

// The files directly in `folder` (no subfolders) whose names end in exactly "png": the case
// counts and no dot is needed before it. Raises PathNotFound (76) when `folder` is empty, names
// no folder or cannot be read; the description names the folder and the system's reason.
SourceListing listSourceFiles(const QString& folder);

// The full path of a listed file: the folder, "/", the name. A folder that already ends in "/"
// (the root) gives "//name", which the file system accepts.
QString sourcePath(const QString& folder, const QString& name);

struct FileDetails {
    qint64 sizeBytes = 0;
    // The file system's birth time where it records one, otherwise the time of the last change
    // of the file's status, the nearest it keeps to a creation time.
    QDateTime created;
    QDateTime modified;
};

// Raises FileNotFound (53) when `path` names no file.
FileDetails readFileDetails(const QString& path);

}  // namespace texmill
