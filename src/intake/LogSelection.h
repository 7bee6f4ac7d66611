// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace torven {

// Choosing the logs of a batch: what the file dialog offers, what fits its names buffer, and the
// list of chosen logs, kept sorted by name with letter case ignored.
namespace logselection {

// The dialog's filter list: description and patterns, in this order.
QStringList fileFilters();

// The file dialog answers with its names in one buffer of this many characters: a lone path, or
// the folder followed by every name, each ended by a NUL, and one more NUL at the end.
inline constexpr qsizetype kNamesBufferChars = 2048;

// Characters the dialog's buffer needs for these paths, terminators included.
qsizetype namesBufferLength(const QStringList &paths);
bool fitsNamesBuffer(const QStringList &paths);

// Ascending by path with letter case ignored; paths equal but for case keep a fixed order.
QStringList sortedByName(QStringList paths);

} // namespace logselection

// The last completed selection (the window's hidden sorted list). It changes only when the user
// completes a selection: a cancel or a selection too long for the names buffer keeps it.
class LogSelection
{
public:
    const QStringList &paths() const { return m_paths; }
    bool isEmpty() const { return m_paths.isEmpty(); }

    // Replaces the list with the chosen paths, sorted.
    void choose(const QStringList &paths) { m_paths = logselection::sortedByName(paths); }

private:
    QStringList m_paths;
};

} // namespace torven
