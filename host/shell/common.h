#pragma once

#include "automation/error.h"

#include <QString>

#include <exception>

namespace texmill {

class frmMain;

// The procedures that every part of the program shares: the activity log, the text of an error,
// the folder choice and the selected source file.
namespace Common {

// List1 addresses its entries with 16-bit indexes; beyond this it lets its oldest entries go.
// The log file keeps every line.
inline constexpr int MaxLogEntries = 32767;

// Writes `text` as a line of log.log, then adds it to List1 as its newest entry, or with
// `replaceLast` puts it in place of the newest entry, as long as that was logged during the same
// event (see frmMain::eventInHand); the newest entry is then the selected one. Raises
// BadFileNameOrNumber (52) when the log file is not open and SubscriptOutOfRange (9) for
// `replaceLast` with List1 empty; a refused call writes nothing. When the file cannot take the
// line, the line is shown all the same and DeviceIoError (57) is raised, naming the file, the
// reason and the line.
void AppendLog(frmMain& window, const QString& text, bool replaceLast);

// The error of a failure, whatever its kind, as number, description and source: what is not an
// automation error becomes an internal error of the program.
automation::Error AsAutomationError(const std::exception& failure);

// "错误" number "发生 [" description "] 在" source "中", run together.
QString DescribeError(const automation::Error& err);

// The folder dialog, modal over the window, opened in the folder chosen last (in either
// dialog), else in the user's home; the chosen folder's path, "" when cancelled.
QString BrowseForFolder(frmMain& window, const QString& title);

// The input folder's text, "/", the selected entry of List2. Raises InvalidArgument (5) when no
// entry is selected, so that whoever asked reports it in its own way.
QString SelectedSourcePath(const frmMain& window);

}  // namespace Common

}  // namespace texmill
