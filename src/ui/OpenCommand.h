// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/BatchLoader.h"
#include "intake/LogSelection.h"

#include <QObject>
#include <QStringList>

class QWidget;

namespace torven {
struct LogSession;
}

namespace torven::ui {

class LogFileDialog;

// "Open Kissfile": empties the view, lets the user choose logs and reads them one after another
// in sorted order. Between logs the window's pending events run, so the user can browse what is
// decoded so far; a second Open, the exports and the screenshot wait until the batch ends.
class OpenCommand : public QObject, private BatchObserver
{
    Q_OBJECT

public:
    OpenCommand(QWidget *window, LogSession &session, LogFileDialog &dialog,
                QObject *parent = nullptr);

    const LogSelection &selection() const { return m_selection; }
    bool isRunning() const { return m_running; }

    // LoadLogFiles.
    void run();
    // The program is ending: a running batch reads no further log.
    void requestStop();

    static QString tooManyNamesMessage();
    // The status line's text for a log that ended the batch.
    static QString problemMessage(const ReadProblem &problem);
    // The status line's text after a batch: the bytes outside frames, then the failure if any;
    // empty when there is nothing to say.
    static QString batchMessage(const BatchResult &batch);

signals:
    // Before the dialog: the parameter view reset and the value boxes emptied.
    void resetView();
    void selectionChanged(const QStringList &sortedPaths);
    // `path`, when given, is the part of `text` the status line may shorten.
    void statusMessage(const QString &text, const QString &path = {});
    void runningChanged(bool running);
    // After each log read to its end (or as far as it could be read): refresh the window.
    void logRead();

private:
    bool fileStarting(const QString &path) override;
    void busyChanged(bool busy) override;
    void fileFinished(const QString &path, const ReadResult &result) override;

    void setRunning(bool running);
    void setBusy(bool busy);

    QWidget *m_window;
    LogSession &m_session;
    LogFileDialog &m_dialog;
    LogSelection m_selection;
    bool m_running = false;
    bool m_busy = false;
    bool m_stopRequested = false;
};

} // namespace torven::ui
