// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace torven::ui {

// The three entries of the menu bar and their items, named as the window names them. Captions
// carry a mnemonic ("&File" reads "File", Alt+F opens it); the shortcuts are the desktop's usual
// ones: Ctrl+O open, Ctrl+G go to, Ctrl+T Trends, Ctrl+Q exit, F1 the Info window; Ctrl+B and
// Ctrl+S stand for the window's "B" box and "S" button.
struct MainMenu
{
    QMenu *file = nullptr;   // MnuFile "File"
    QAction *open = nullptr; // MenuFileOpen "Open Kissfile"
    QMenu *recent = nullptr; // MnuRecentBatches "Recent batches"
    // MnuReadStandardFraming "Read Again with Standard KISS Framing", after a batch that skipped
    // bytes outside frames
    QAction *readStandardFraming = nullptr;
    QAction *openServerlog = nullptr;    // MnuOpenServerlog, hidden
    QAction *connectServer = nullptr;    // MnuConnectServer "Connect to KISS Server…"
    QAction *connectSerial = nullptr;    // MnuConnectSerial "Connect to Serial TNC…"
    QAction *disconnectServer = nullptr; // MnuDisconnect "Disconnect"
    QAction *station = nullptr;          // MnuStation "Station…"
    QAction *forwarding = nullptr;       // MnuForwarding "Forwarding…"
    QAction *stopReading = nullptr;      // MnuStopReading "Stop Reading", Esc, during a batch only
    QAction *goTo = nullptr;             // MnuGoToBeacon "Go to beacon…"
    QAction *frames = nullptr;           // MnuFrames "Frames…", Ctrl+L: the frame list window
    QAction *barsChart = nullptr;        // MnuChartBars "Chart as Bars", checkable, as "B"
    QAction *trends = nullptr;           // MnuTrends "Trends…", Ctrl+T: the Trends window
    QAction *exit = nullptr;             // MenuFileExit "Exit"
    QMenu *tlmFile = nullptr;            // MnuSettings "TLM File"
    QAction *writeCsv = nullptr;         // WriteCSVFile
    QAction *writeTlm = nullptr;         // WriteTLMFile
    QAction *screenshot = nullptr;       // MnuScreenshot "Save Screenshot", as "S"
    QAction *info = nullptr;             // MnuInfo "Info", a command of its own on the bar

    static MainMenu build(QMenuBar *bar);
};

} // namespace torven::ui
