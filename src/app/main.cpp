// SPDX-License-Identifier: GPL-3.0-or-later

// torven1: the TORVEN-1 beacon decoder's window. `torven1 [LOG...]` opens the window and reads
// the logs given as one batch, as File > Open Kissfile would.

#include "CommandLine.h"

#include "base/ProgramArguments.h"

#include "config/Locations.h"
#include "export/AtomicFileWriter.h"
#include "ui/MainWindow.h"
#include "ui/OpenCommand.h"
#include "ui/UiLook.h"

#include <torven/version.h>

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Read before the application object, which needs a display: --help, --version and a wrong
    // option answer in any terminal.
    const QStringList arguments =
        QStringList{QFile::decodeName(argv[0])} + torven::programargs::fromArgv(argc, argv);
    const torven::app::CommandLine line =
        torven::app::parseCommandLine(arguments, QDir::currentPath());
    switch (line.action) {
    case torven::app::CommandLine::Action::Help:
    case torven::app::CommandLine::Action::Version:
        std::fputs(line.text.toLocal8Bit().constData(), stdout);
        return 0;
    case torven::app::CommandLine::Action::UsageError:
        std::fputs(line.text.toLocal8Bit().constData(), stderr);
        return torven::app::kExitUsage;
    case torven::app::CommandLine::Action::Run:
        break;
    }

    torven::reportFileSizeLimitAsWriteError();
    QApplication app(argc, argv);
    // No display name: the window system would add it to the window's exact caption.
    torven::config::applyApplicationIdentity();
    QApplication::setApplicationVersion(QString::fromLatin1(torven::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(torven::kAppId));
    torven::ui::applyApplicationLook(app);

    // The start-up sequence runs inside the constructor, before the window is first shown.
    torven::ui::MainWindow window(
        torven::config::Locations::forProgram(QCoreApplication::applicationDirPath()));
    window.show();
    // The logs are read once the window is up, so the status line shows each as it is read.
    if (!line.logs.isEmpty()) {
        torven::ui::OpenCommand &open = window.openCommand();
        QTimer::singleShot(0, &open, [&open, logs = line.logs] { open.readPaths(logs); });
    }
    return QApplication::exec();
}
