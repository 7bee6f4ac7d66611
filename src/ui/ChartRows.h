// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace torven {
class RecordStore;
}

namespace torven::ui {

// What the trend chart shows for one parameter: one row per record, in store order.
struct ChartRows
{
    QList<double> values;
    QStringList labels;
};

// Categories per label and per tick mark: none (automatic labelling) up to 40 rows, above that
// rows / 40 rounded to the nearest integer, a half to the even neighbour.
std::optional<int> labelSpacing(int rows);

// Characters 12 to 19 of a reception time: the time of day of a full "YYYY-MM-DD hh:mm:ss",
// whatever lies there in a shorter text, nothing below 12 characters.
QString rowLabel(QByteArrayView rxTime);

// The values of parameter index and the row labels of records 1..recordCount().
ChartRows chartRows(const RecordStore &store, int index);

} // namespace torven::ui
