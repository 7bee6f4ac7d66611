// SPDX-License-Identifier: GPL-3.0-or-later

#include "RecentBatches.h"

#include "OpenCommand.h"
#include "StatusLine.h"

#include "base/DisplayText.h"
#include "config/UserSettings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace torven::ui {

namespace {

// Longer paths lose their middle, so the menu stays narrow and the file name shows.
constexpr qsizetype kMaxPathChars = 70;

QString shortened(const QString &path)
{
    if (path.size() <= kMaxPathChars)
        return path;
    // One character goes to the ellipsis: a 100-character path keeps its first 34 and last 35
    // characters, 70 in all.
    const qsizetype keep = kMaxPathChars - 1;
    return path.left(keep / 2) + QChar(0x2026) + path.right(keep - keep / 2);
}

} // namespace

RecentBatches::RecentBatches(QMenu *menu, config::UserSettings &settings, OpenCommand &open,
                             StatusLine &status, QObject *parent)
    : QObject(parent), m_menu(menu), m_settings(settings), m_open(open), m_status(status)
{
    m_menu->setToolTipsVisible(true);
    // The settings may hold more batches than the menu lists; only the first kMaxBatches are kept.
    m_batches = m_settings.recentBatches().mid(0, kMaxBatches);
    // The Open dialog starts in the remembered folder even before a batch is read this session.
    m_open.setDialogFolder(m_settings.lastFolder());
    rebuildMenu();
}

QString RecentBatches::caption(int index, const QStringList &paths)
{
    // One line whatever the names hold.
    QString text = shortened(displaytext::escaped(QDir::toNativeSeparators(paths.value(0))));
    // Three logs read as the first path followed by " + 2 more".
    if (paths.size() > 1)
        text += QStringLiteral(" + %1 more").arg(paths.size() - 1);
    // A "&" in a name is a character, not a mnemonic.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Batch 0 gets the mnemonic 1, so the latest batch is reached with the key 1.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(text);
}

void RecentBatches::remember(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // The list compares whole path lists: the same logs in another order stay a separate batch.
    m_batches.removeAll(paths);
    m_batches.prepend(paths);
    while (m_batches.size() > kMaxBatches)
        m_batches.removeLast();
    // The folder of the first log is where the Open dialog starts next time.
    const QString folder = QFileInfo(paths.first()).absolutePath();
    m_settings.setLastFolder(folder);
    m_open.setDialogFolder(folder);
    save();
    rebuildMenu();
}

void RecentBatches::reopen(int index)
{
    // A stale index from a queued menu action, or a batch still running, is ignored.
    if (m_heldBack || index < 0 || index >= m_batches.size())
        return;
    const QStringList paths = m_batches.at(index);
    QStringList gone;
    for (const QString &path : paths)
        if (!QFileInfo::exists(path))
            gone << path;
    if (gone.isEmpty()) {
        // The batch comes back to the top through remember().
        m_open.readPaths(paths);
        return;
    }
    // One missing log drops the whole batch, even when its other logs still exist; the status line
    // names the first missing path.
    m_batches.removeAt(index);
    save();
    rebuildMenu();
    const QString first = QDir::toNativeSeparators(gone.first());
    const QString what =
        gone.size() == 1
            ? QStringLiteral("%1 is gone").arg(first)
            : QStringLiteral("%1 and %2 more logs are gone").arg(first).arg(gone.size() - 1);
    m_status.show(what + QStringLiteral(": the batch was removed from Recent batches"), first);
}

void RecentBatches::setHeldBack(bool heldBack)
{
    m_heldBack = heldBack;
    updateEnabled();
}

void RecentBatches::rebuildMenu()
{
    m_menu->clear();
    // Each action captures its own row number, which stays right because the menu is rebuilt after
    // every change to the list.
    for (int i = 0; i < m_batches.size(); ++i) {
        const QStringList &paths = m_batches.at(i);
        QAction *action = m_menu->addAction(caption(i, paths));
        action->setObjectName(QStringLiteral("RecentBatch(%1)").arg(i));
        action->setToolTip(QDir::toNativeSeparators(paths.join(QLatin1Char('\n'))));
        // Queued: the batch runs, and the menu is rebuilt, once the menu has closed.
        connect(
            action, &QAction::triggered, this, [this, i] { reopen(i); }, Qt::QueuedConnection);
    }
    updateEnabled();
}

void RecentBatches::updateEnabled()
{
    // Disabling the submenu's own action greys out the Recent batches entry itself.
    m_menu->menuAction()->setEnabled(!m_heldBack && !m_batches.isEmpty());
}

void RecentBatches::save()
{
    // Every change to the list goes through here, so the settings hold the list the menu shows.
    m_settings.setRecentBatches(m_batches);
    m_settings.sync();
}

} // namespace torven::ui
