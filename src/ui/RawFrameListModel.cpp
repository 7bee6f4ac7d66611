// SPDX-License-Identifier: GPL-3.0-or-later

#include "RawFrameListModel.h"

#include "intake/RawFrameList.h"

#include <algorithm>
#include <limits>

namespace torven::ui {

namespace {
// A model counts rows in an int; the list keeps every frame, a view shows the first 2^31 - 1.
int clampedCount(qsizetype n)
{
    // Counts above the int range stop at its top: 3,000,000,000 frames give 2,147,483,647 rows,
    // and 500 frames give 500.
    return static_cast<int>(std::min<qsizetype>(n, std::numeric_limits<int>::max()));
}
} // namespace

RawFrameListModel::RawFrameListModel(const RawFrameList &frames, QObject *parent)
    : QAbstractListModel(parent), m_frames(frames), m_rows(clampedCount(frames.count()))
{}

int RawFrameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant RawFrameListModel::data(const QModelIndex &index, int role) const
{
    // Frames appended after the last sync() or restart() lie at rows m_rows and beyond: views have
    // not been told of them, so they get no text yet.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows)
        return {};
    return QString::fromLatin1(m_frames.line(index.row()));
}

void RawFrameListModel::sync()
{
    const int now = clampedCount(m_frames.count());
    // A count that did not grow has no rows to announce; an emptied list goes through restart().
    if (now <= m_rows)
        return;
    // Views must hear of the new range before the count grows: 10 rows rising to 13 inserts rows
    // 10 to 12.
    beginInsertRows({}, m_rows, now - 1);
    m_rows = now;
    endInsertRows();
}

void RawFrameListModel::restart()
{
    beginResetModel();
    m_rows = clampedCount(m_frames.count());
    endResetModel();
}

} // namespace torven::ui
