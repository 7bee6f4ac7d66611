// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QCheckBox;
class QPushButton;
class QWidget;

namespace torven {
class ProcessLauncher;
struct LogSession;
namespace config {
struct Settings;
}
} // namespace torven

namespace torven::ui {

class OpenCommand;
class RecordView;
class ScreenshotCanvas;
class StatusLine;

// "Write CSV File", "Write TLM File" and the screenshot button "S" (Command1). Each reports in the
// status line; none of them can replace a log of the batch or leave a half-written file.
class ExportCommands : public QObject
{
    Q_OBJECT

public:
    // What the commands read and write in the window.
    struct Window
    {
        QWidget *window;           // owner of the message box
        QWidget *client;           // the client area a screenshot shows
        const LogSession &session; // records and the log read last
        RecordView &view;          // the texts the report copies
        const OpenCommand &open;   // the logs of the batch read last
        StatusLine &status;
        ScreenshotCanvas &canvas;
        QCheckBox *barsBox;               // "B", left out of the screenshot
        const config::Settings &settings; // the screenshot folder
        ProcessLauncher &launcher;        // starts the image converter
    };

    ExportCommands(const Window &window, QAction *writeCsv, QAction *writeTlm,
                   QObject *parent = nullptr);

    QPushButton *screenshotButton() const { return m_screenshot; }

    // While a batch runs the exports wait: they would write a half-read batch.
    void setHeldBack(bool heldBack);
    bool isHeldBack() const { return m_heldBack; }

    void writeCsvFile();
    void writeTlmFile();
    void takeScreenshot();

private:
    // The files no export may replace.
    QStringList inputs() const;
    // Hides "B" and "S", draws the client area into the canvas, shows them again; then saves the
    // canvas as a BMP. An empty text on success, else why not.
    QString captureAndSave(const QString &bmpPath);

    Window m_w;
    QAction *m_writeCsv = nullptr;
    QAction *m_writeTlm = nullptr;
    QPushButton *m_screenshot = nullptr;
    bool m_heldBack = false;
};

} // namespace torven::ui
