// SPDX-License-Identifier: GPL-3.0-or-later

// torven1: the TORVEN-1 beacon decoder's window. It takes no command-line arguments.

#include "config/Locations.h"
#include "ui/MainWindow.h"
#include "ui/UiLook.h"

#include <torven/version.h>

#include <QApplication>

int main(int argc, char *argv[])
{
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
    return QApplication::exec();
}
