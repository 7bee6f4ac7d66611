// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChartRows.h"

#include "decode/RecordStore.h"

namespace torven::ui {

std::optional<int> labelSpacing(int rows)
{
    if (rows <= 40)
        return std::nullopt;
    const int whole = rows / 40;
    const int rest = rows % 40;
    if (rest * 2 > 40 || (rest * 2 == 40 && whole % 2 == 1))
        return whole + 1;
    return whole;
}

QString rowLabel(QByteArrayView rxTime)
{
    if (rxTime.size() < 12)
        return {};
    return QString::fromLatin1(rxTime.sliced(11, std::min<qsizetype>(8, rxTime.size() - 11)));
}

ChartRows chartRows(const RecordStore &store, int index)
{
    ChartRows rows;
    const int count = store.recordCount();
    rows.values.reserve(count);
    rows.labels.reserve(count);
    for (int r = 1; r <= count; ++r) {
        // The number itself: for every value a beacon holds (whole numbers, tenths) the
        // general-format text of a value box reads back as this very number.
        rows.values.append(store.value(r, index));
        const ReceptionTime rx = store.rxTime(r);
        rows.labels.append(rowLabel(rx.view()));
    }
    return rows;
}

} // namespace torven::ui
