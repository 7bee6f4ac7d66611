// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "trends/Passes.h"

#include <vector>

#include <QAbstractTableModel>

namespace torven::ui {

// The pass list: one row per pass with its start, end, duration and beacon count. Rows are made
// when shown, so a log of a hundred thousand passes costs nothing until scrolled to.
class PassListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        Number,
        Start,
        End,
        Duration,
        Beacons,
        ColumnCount
    };

    explicit PassListModel(QObject *parent = nullptr);

    // Not owned; read again after every call. Null: no passes. `times` false: the axis counts
    // beacons, not seconds, and the columns say so.
    void setPasses(const std::vector<Pass> *passes, bool times);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "hh:mm:ss" below a day, else "d days hh:mm:ss".
    static QString durationText(double seconds);
    static QString timeText(double secondsSince1970);

private:
    const std::vector<Pass> *m_passes = nullptr;
    bool m_times = true;
};

} // namespace torven::ui
