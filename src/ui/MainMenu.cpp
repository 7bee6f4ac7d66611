// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace torven::ui {

namespace {
// Captions are read as UTF-8 because some contain "…". The default empty key sequence leaves the
// item without a shortcut.
QAction *addItem(QMenu *menu, const char *name, const char *caption,
                 const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}
} // namespace

// Items appear in the order they are added here. The menus and actions belong to the bar and its
// menus through Qt parenting, so the returned struct only points at them.
MainMenu MainMenu::build(QMenuBar *bar)
{
    MainMenu m;
    m.file = bar->addMenu(QStringLiteral("&File"));
    m.file->setObjectName(QStringLiteral("MnuFile"));
    m.open = addItem(m.file, "MenuFileOpen", "&Open Kissfile", QKeySequence(Qt::CTRL | Qt::Key_O));
    m.recent = m.file->addMenu(QStringLiteral("&Recent batches"));
    m.recent->setObjectName(QStringLiteral("MnuRecentBatches"));
    m.readStandardFraming =
        addItem(m.file, "MnuReadStandardFraming", "Read Again with Standard &KISS Framing");
    // Disabled until a batch that skipped bytes outside frames makes it available.
    m.readStandardFraming->setEnabled(false);
    m.openServerlog = addItem(m.file, "MnuOpenServerlog", "Open &Serverlog");
    // Created but hidden, so it is never offered in the menu.
    m.openServerlog->setVisible(false);
    m.connectServer = addItem(m.file, "MnuConnectServer", "&Connect to KISS Server…");
    m.connectSerial = addItem(m.file, "MnuConnectSerial", "Connect to Ser&ial TNC…");
    m.disconnectServer = addItem(m.file, "MnuDisconnect", "&Disconnect");
    // Disabled until live reception runs.
    m.disconnectServer->setEnabled(false);
    m.station = addItem(m.file, "MnuStation", "St&ation…");
    m.forwarding = addItem(m.file, "MnuForwarding", "&Forwarding…");
    // Esc stops a batch, and the item stays disabled until a batch is being read.
    m.stopReading =
        addItem(m.file, "MnuStopReading", "S&top Reading", QKeySequence(Qt::Key_Escape));
    m.stopReading->setEnabled(false);
    m.goTo = addItem(m.file, "MnuGoToBeacon", "&Go to beacon…", QKeySequence(Qt::CTRL | Qt::Key_G));
    m.frames = addItem(m.file, "MnuFrames", "Fra&mes…", QKeySequence(Qt::CTRL | Qt::Key_L));
    m.barsChart =
        addItem(m.file, "MnuChartBars", "Chart as &Bars", QKeySequence(Qt::CTRL | Qt::Key_B));
    m.trends = addItem(m.file, "MnuTrends", "Tre&nds…", QKeySequence(Qt::CTRL | Qt::Key_T));
    // The separator sets Exit apart from the other File items.
    m.file->addSeparator();
    m.exit = addItem(m.file, "MenuFileExit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q));

    m.tlmFile = bar->addMenu(QStringLiteral("&TLM File"));
    // The object name is MnuSettings although the caption is "TLM File".
    m.tlmFile->setObjectName(QStringLiteral("MnuSettings"));
    m.writeCsv = addItem(m.tlmFile, "WriteCSVFile", "Write &CSV File");
    m.writeTlm = addItem(m.tlmFile, "WriteTLMFile", "Write &TLM File");
    m.screenshot =
        addItem(m.tlmFile, "MnuScreenshot", "Save &Screenshot", QKeySequence(Qt::CTRL | Qt::Key_S));

    // Info is an action placed straight on the bar, with no menu under it; F1 triggers it.
    m.info = bar->addAction(QStringLiteral("&Info"));
    m.info->setObjectName(QStringLiteral("MnuInfo"));
    m.info->setShortcut(QKeySequence(Qt::Key_F1));
    return m;
}

} // namespace torven::ui
