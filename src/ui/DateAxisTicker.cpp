// SPDX-License-Identifier: GPL-3.0-or-later

#include "DateAxisTicker.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace torven::ui {

namespace {
constexpr double kDay = 86400;
}

DateAxisTicker::DateAxisTicker()
{
    setDateTimeSpec(Qt::UTC);
    // This asks the base ticker for about six ticks across the visible range.
    setTickCount(6);
}

QVector<QString> DateAxisTicker::createLabelVector(const QVector<double> &ticks, const QLocale &,
                                                   QChar, int)
{
    QVector<QString> labels;
    labels.reserve(ticks.size());
    if (ticks.isEmpty())
        return labels;
    // The view counts as "wide" when its first and last ticks lie more than 86400 seconds apart.
    const bool wide = ticks.last() - ticks.first() > kDay;
    // Only the first gap decides whether seconds are shown. A single tick always gets hh:mm.
    const bool seconds = ticks.size() > 1 && ticks.at(1) - ticks.at(0) < 60;
    const QString timeFormat = seconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    // The start value never matters, because tick 0 always gets its date.
    qint64 lastDay = 0;
    for (int i = 0; i < ticks.size(); ++i) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(std::llround(ticks.at(i) * 1000)), QTimeZone::utc());
        // The day is the count of whole days since 1970. `floor` counts a time before 1970 to the
        // day before.
        const qint64 day = static_cast<qint64>(std::floor(ticks.at(i) / kDay));
        QString label = t.toString(timeFormat);
        // For example, ticks at 23:00, 23:30, 00:00 and 00:30 span under a day, so the date goes
        // on 23:00 (the first tick) and on 00:00 (a new day), and not on the others.
        if (wide || i == 0 || day != lastDay)
            label += QLatin1Char('\n') + t.toString(QStringLiteral("yyyy-MM-dd"));
        lastDay = day;
        labels << label;
    }
    return labels;
}

} // namespace torven::ui
