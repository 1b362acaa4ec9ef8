/*
 * Formats a moment in local time as year/month/day with an unpadded hour.
 */
#include "shell/general_date.h"

namespace texmill {

QString generalDate(const QDateTime& moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy/M/d H:mm:ss"));
}

}  // namespace texmill
