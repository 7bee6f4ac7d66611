// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace torven::ui {

// The three entries of the menu bar and their items, named as the window names them. Captions
// carry a mnemonic ("&File" reads "File", Alt+F opens it); the shortcuts are the desktop's usual
// ones: Ctrl+O open, Ctrl+G go to, Ctrl+Q exit, F1 the Info window.
struct MainMenu
{
    QMenu *file = nullptr;               // MnuFile "File"
    QAction *open = nullptr;             // MenuFileOpen "Open Kissfile"
    QMenu *recent = nullptr;             // MnuRecentBatches "Recent batches"
    QAction *openServerlog = nullptr;    // MnuOpenServerlog, hidden
    QAction *connectServer = nullptr;    // MnuConnectServer "Connect to KISS Server…"
    QAction *connectSerial = nullptr;    // MnuConnectSerial "Connect to Serial TNC…"
    QAction *disconnectServer = nullptr; // MnuDisconnect "Disconnect"
    QAction *stopReading = nullptr;      // MnuStopReading "Stop Reading", Esc, during a batch only
    QAction *goTo = nullptr;             // MnuGoToBeacon "Go to beacon…"
    QAction *exit = nullptr;             // MenuFileExit "Exit"
    QMenu *tlmFile = nullptr;            // MnuSettings "TLM File"
    QAction *writeCsv = nullptr;         // WriteCSVFile
    QAction *writeTlm = nullptr;         // WriteTLMFile
    QAction *info = nullptr;             // MnuInfo "Info", a command of its own on the bar

    static MainMenu build(QMenuBar *bar);
};

// A caption as it reads on the screen: the mnemonic marks gone, "&&" a plain "&".
QString visibleCaption(const QString &caption);

} // namespace torven::ui
