// SPDX-License-Identifier: GPL-3.0-or-later

#include "ChartRows.h"

#include "decode/RecordStore.h"

namespace torven::ui {

QString rowLabel(QByteArrayView rxTime)
{
    if (rxTime.size() < 12)
        return {};
    return QString::fromLatin1(rxTime.sliced(11, std::min<qsizetype>(8, rxTime.size() - 11)));
}

int RecordSeries::count() const
{
    return m_store.recordCount();
}

double RecordSeries::value(int row) const
{
    // The number itself: for every value a beacon holds (whole numbers, tenths) the
    // general-format text of a value box reads back as this very number.
    return m_store.value(row, m_index);
}

QString RecordSeries::label(int row) const
{
    const ReceptionTime rx = m_store.rxTime(row);
    return rowLabel(rx.view());
}

ChartSource::Range RecordSeries::range(int first, int last) const
{
    const RecordStore::ValueRange r = m_store.valueRange(m_index, first, last);
    return {r.low, r.high};
}

int RecordSeries::find(int first, int last, double low, double high) const
{
    return m_store.findValue(m_index, first, last, low, high);
}

bool RecordSeries::has(int row) const
{
    return !m_store.isLost(row);
}

int RecordSeries::firstWithValue(int first, int last) const
{
    return m_store.firstReadable(first, last);
}

int RecordSeries::lastWithValue(int first, int last) const
{
    return m_store.lastReadable(first, last);
}

} // namespace torven::ui
