// SPDX-License-Identifier: GPL-3.0-or-later

#include "MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace torven::ui {

namespace {
QAction *addItem(QMenu *menu, const char *name, const char *caption)
{
    QAction *action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}
} // namespace

MainMenu MainMenu::build(QMenuBar *bar)
{
    MainMenu m;
    m.file = bar->addMenu(QStringLiteral("File"));
    m.file->setObjectName(QStringLiteral("MnuFile"));
    m.open = addItem(m.file, "MenuFileOpen", "Open Kissfile");
    m.openServerlog = addItem(m.file, "MnuOpenServerlog", "Open Serverlog");
    m.openServerlog->setVisible(false);
    m.exit = addItem(m.file, "MenuFileExit", "Exit");

    m.tlmFile = bar->addMenu(QStringLiteral("TLM File"));
    m.tlmFile->setObjectName(QStringLiteral("MnuSettings"));
    m.writeCsv = addItem(m.tlmFile, "WriteCSVFile", "Write CSV File");
    m.writeTlm = addItem(m.tlmFile, "WriteTLMFile", "Write TLM File");

    m.info = bar->addAction(QStringLiteral("Info"));
    m.info->setObjectName(QStringLiteral("MnuInfo"));
    return m;
}

} // namespace torven::ui
