// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QAction;
class QMenu;
class QMenuBar;

namespace torven::ui {

// The three entries of the menu bar and their items, named as the window names them.
struct MainMenu
{
    QMenu *file = nullptr;            // MnuFile "File"
    QAction *open = nullptr;          // MenuFileOpen "Open Kissfile"
    QAction *openServerlog = nullptr; // MnuOpenServerlog, hidden
    QAction *exit = nullptr;          // MenuFileExit "Exit"
    QMenu *tlmFile = nullptr;         // MnuSettings "TLM File"
    QAction *writeCsv = nullptr;      // WriteCSVFile
    QAction *writeTlm = nullptr;      // WriteTLMFile
    QAction *info = nullptr;          // MnuInfo "Info", a command of its own on the bar

    static MainMenu build(QMenuBar *bar);
};

} // namespace torven::ui
