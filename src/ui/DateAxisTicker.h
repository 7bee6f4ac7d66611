// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcustomplot.h>

namespace torven::ui {

// Ticks of a UTC time axis (seconds since 1970) whose labels carry the date where it is needed:
// on every tick when the view spans more than a day, else on the first tick and at each change of
// day. The time of day shows seconds only where the ticks are closer than a minute.
class DateAxisTicker : public QCPAxisTickerDateTime
{
public:
    DateAxisTicker();

protected:
    QVector<QString> createLabelVector(const QVector<double> &ticks, const QLocale &locale,
                                       QChar formatChar, int precision) override;
};

} // namespace torven::ui
