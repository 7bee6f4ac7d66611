// SPDX-License-Identifier: GPL-3.0-or-later

#include "PassListModel.h"

#include <cmath>

#include <QDateTime>
#include <QTimeZone>

namespace torven::ui {

PassListModel::PassListModel(QObject *parent) : QAbstractTableModel(parent) {}

void PassListModel::setPasses(const std::vector<Pass> *passes, bool times)
{
    // The pointer swap sits inside a model reset, so attached views drop what they cached and ask
    // rowCount and data again against the new vector.
    beginResetModel();
    m_passes = passes;
    m_times = times;
    endResetModel();
}

int PassListModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: a valid parent has no children, and a null pointer reads as an empty list
    // instead of being dereferenced.
    return parent.isValid() || !m_passes ? 0 : static_cast<int>(m_passes->size());
}

int PassListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PassListModel::timeText(double secondsSince1970)
{
    // Seconds are scaled and rounded to whole milliseconds for a UTC date-time, but the format has
    // no milliseconds, so any fraction of a second is left out of the text.
    return QDateTime::fromMSecsSinceEpoch(
               static_cast<qint64>(std::llround(secondsSince1970 * 1000)), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString PassListModel::durationText(double seconds)
{
    // Rounded to whole seconds before splitting: 90061.4 s gives total 90061, that is 1 day with
    // 3661 s left, shown as "1 d 01:01:01".
    const auto total = static_cast<qint64>(std::llround(seconds));
    const qint64 days = total / 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg((total % 86400) / 3600, 2, 10, QLatin1Char('0'))
                              .arg((total % 3600) / 60, 2, 10, QLatin1Char('0'))
                              .arg(total % 60, 2, 10, QLatin1Char('0'));
    // The day prefix appears only from a full day up: 3599 s gives just "00:59:59".
    return days > 0 ? QStringLiteral("%1 d %2").arg(days).arg(clock) : clock;
}

QVariant PassListModel::data(const QModelIndex &index, int role) const
{
    // Checking against rowCount() turns an index kept from before a reset into an empty answer
    // instead of reading past the vector.
    if (!index.isValid() || !m_passes || index.row() >= rowCount())
        return {};
    const Pass &p = (*m_passes)[static_cast<std::size_t>(index.row())];
    // Alignment is answered before the role filter, so every cell of the table is right-aligned.
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Number:
        // The pass number is the one-based row, not a field of the pass.
        return index.row() + 1;
    case Start:
        // On a beacon-number axis start and end are counts, printed whole with no date.
        return m_times ? timeText(p.start) : QString::number(p.start, 'f', 0);
    case End:
        return m_times ? timeText(p.end) : QString::number(p.end, 'f', 0);
    case Duration:
        return m_times ? durationText(p.end - p.start) : QString::number(p.end - p.start, 'f', 0);
    case Beacons:
        return p.beacons();
    default:
        return {};
    }
}

QVariant PassListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles get the base class's default.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Number:
        return QStringLiteral("Pass");
    case Start:
        return QStringLiteral("Start");
    case End:
        return QStringLiteral("End");
    case Duration:
        return QStringLiteral("Duration");
    case Beacons:
        return QStringLiteral("Beacons");
    default:
        return {};
    }
}

} // namespace torven::ui
