#pragma once

#include <QDateTime>
#include <QString>

namespace texmill {

// A date and time as the Simplified Chinese general date format writes it: year/month/day and
// the time with an hour without a leading zero, for example 2026/12/12 9:05:03. Local time.
QString generalDate(const QDateTime& moment);

}  // namespace texmill
