// SPDX-License-Identifier: GPL-3.0-or-later

#include "LogSelection.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

namespace torven::logselection {

QStringList fileFilters()
{
    // "*" rather than "*.*": a Linux file name needs no dot.
    return {QStringLiteral("Log Files (*.kss)"), QStringLiteral("Text Files (*.txt)"),
            QStringLiteral("All Files (*)")};
}

namespace {

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).path());
}

} // namespace

qsizetype namesBufferLength(const QStringList &paths)
{
    if (paths.isEmpty())
        return 1;
    if (paths.size() == 1)
        return paths.first().size() + 1;
    // Several names: the folder once, then the bare names. Names from different folders (typed
    // paths) cannot share the folder and are counted whole.
    const QString folder = folderOf(paths.first());
    const bool oneFolder = std::all_of(paths.begin(), paths.end(),
                                       [&](const QString &p) { return folderOf(p) == folder; });
    qsizetype length = oneFolder ? folder.size() + 1 : 1;
    for (const QString &p : paths)
        length += (oneFolder ? QFileInfo(p).fileName().size() : p.size()) + 1;
    return length + 1;
}

bool fitsNamesBuffer(const QStringList &paths)
{
    return namesBufferLength(paths) <= kNamesBufferChars;
}

QStringList sortedByName(QStringList paths)
{
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return paths;
}

} // namespace torven::logselection
