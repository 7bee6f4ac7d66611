// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "config/UserSettings.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QMenu;

namespace torven::ui {

class OpenCommand;
class StatusLine;

// File > Recent batches: the last eight batches read, the latest first, kept in the user's
// settings so they outlast the program. Choosing one reads that batch again; a batch with a log
// that is gone is not read but reported in the status line and dropped from the list. It also
// keeps the folder of the latest batch, where the Open dialog starts.
class RecentBatches : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxBatches = config::UserSettings::kMaxRecentBatches;

    RecentBatches(QMenu *menu, config::UserSettings &settings, OpenCommand &open,
                  StatusLine &status, QObject *parent = nullptr);

    const QList<QStringList> &batches() const { return m_batches; }

    // A batch was chosen (its logs in reading order): it goes to the top of the list.
    void remember(const QStringList &paths);
    // Reads the batch at `index` (0 the latest) again.
    void reopen(int index);
    // While a batch runs the list waits, as the Open command does.
    void setHeldBack(bool heldBack);

    // The menu caption of batch `index`: its number as the mnemonic, the first log's path
    // (shortened in the middle when long) and how many more logs it holds.
    static QString caption(int index, const QStringList &paths);

private:
    void rebuildMenu();
    // The submenu can be opened when there is a batch and none is held back.
    void updateEnabled();
    void save();

    QMenu *m_menu;
    config::UserSettings &m_settings;
    OpenCommand &m_open;
    StatusLine &m_status;
    QList<QStringList> m_batches;
    bool m_heldBack = false;
};

} // namespace torven::ui
