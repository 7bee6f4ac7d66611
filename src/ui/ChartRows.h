// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ChartViewport.h" // labelSpacing()

#include <optional>

#include <QByteArrayView>
#include <QString>

namespace torven {
class RecordStore;
}

namespace torven::ui {

// What the trend chart draws: rows 1..count(), each a value and a label, read when needed, so
// the chart holds no copy of a series however long it is.
class ChartSource
{
public:
    virtual ~ChartSource() = default;

    virtual int count() const = 0;
    virtual double value(int row) const = 0;
    virtual QString label(int row) const = 0;

    struct Range
    {
        double low;
        double high;
    };
    // Lowest and highest value of rows first..last (1 <= first <= last <= count()), of the rows
    // that have a value.
    virtual Range range(int first, int last) const = 0;
    // The first row of first..last whose value lies in [low, high], or 0.
    virtual int find(int first, int last, double low, double high) const = 0;

    // Rows without a value (their beacon was lost) are left out of the drawing.
    virtual bool has(int /*row*/) const { return true; }
    // The first and the last row of first..last with a value: last + 1 and first - 1 when none
    // has one.
    virtual int firstWithValue(int first, int /*last*/) const { return first; }
    virtual int lastWithValue(int /*first*/, int last) const { return last; }
};

// One parameter of the record store: one row per record, in store order, labelled with the
// record's time of reception. Ranges come from the store's summary, so any run of rows costs a
// few hundred steps.
class RecordSeries : public ChartSource
{
public:
    explicit RecordSeries(const RecordStore &store, int index = 0) : m_store(store), m_index(index)
    {}

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }

    int count() const override;
    double value(int row) const override;
    QString label(int row) const override;
    Range range(int first, int last) const override;
    int find(int first, int last, double low, double high) const override;
    bool has(int row) const override;
    int firstWithValue(int first, int last) const override;
    int lastWithValue(int first, int last) const override;

private:
    const RecordStore &m_store;
    int m_index;
};

// Characters 12 to 19 of a reception time: the time of day of a full "YYYY-MM-DD hh:mm:ss",
// whatever lies there in a shorter text, nothing below 12 characters.
QString rowLabel(QByteArrayView rxTime);

} // namespace torven::ui
