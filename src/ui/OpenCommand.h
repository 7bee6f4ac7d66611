// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "intake/BatchLoader.h"
#include "intake/LogSelection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class QWidget;

namespace torven {
class Session;
}

namespace torven::ui {

class LogFileDialog;

// "Open Kissfile": lets the user choose logs and has the session read them one after another in
// sorted order, in place of what it held. Between logs, every 50 ms while one is read, and when
// the session tells of the records read so far, the window's pending events run: the window
// repaints (the first beacon at once, the counter and the chart growing), the status line tells
// how far the batch got ("pass1.kss 43 %"), the user can browse what is decoded so far or stop
// the reading ("Stop Reading", Esc). A second Open, the exports and the screenshot wait until the
// batch ends.
class OpenCommand : public QObject
{
    Q_OBJECT

public:
    OpenCommand(QWidget *window, Session &session, LogFileDialog &dialog,
                QObject *parent = nullptr);

    const LogSelection &selection() const { return m_selection; }
    bool isRunning() const { return m_running; }

    // LoadLogFiles: the dialog, then the view reset and the chosen logs read. A cancel, or too
    // many names, leaves everything as it was.
    void run();
    // The same without the dialog: the view reset, then these logs read as a batch in sorted
    // order (they become the selection). For logs dropped on the window, named on the command
    // line or chosen again from the recent batches.
    void readPaths(const QStringList &paths);
    // "Read Again with Standard KISS Framing": the last batch read again, a FEND closing a frame
    // and opening the next as on a live connection, for logs that put bytes between frames.
    void readAgainWithStandardFraming();
    // Where the dialog starts; empty: the working folder.
    void setDialogFolder(const QString &folder);
    // "Stop Reading": the batch ends after the chunk being read, keeping every record read so
    // far, as a log that fails ends it.
    void stopReading();
    // The program is ending: a running batch stops after the chunk being read and shows nothing
    // more.
    void requestStop();

    // How often the window's events run while a log is read, and the bytes read at a time.
    void setProgressInterval(int ms) { m_progressInterval = ms; }
    void setReadChunk(qint64 bytes) { m_readChunk = bytes; }
    static constexpr int kProgressInterval = 50;

    // "pass1.kss 43 %": the log's name and the share of the batch's bytes read.
    static QString progressText(const QString &path, qint64 batchRead, qint64 batchBytes);

    static QString tooManyNamesMessage();
    // The status line's text for a log that ended the batch.
    static QString problemMessage(const ReadProblem &problem);
    // The status line's text after a batch: the bytes outside frames (read by the log rules,
    // with the command that may read them), then the failure if any; empty when there is
    // nothing to say.
    static QString batchMessage(const BatchResult &batch, KissFraming framing = KissFraming::Log);
    static QString standardFramingHint();

signals:
    void selectionChanged(const QStringList &sortedPaths);
    // `path`, when given, is the part of `text` the status line may shorten.
    void statusMessage(const QString &text, const QString &path = {});
    void runningChanged(bool running);
    // After a batch: whether reading it again with standard framing may find more (bytes outside
    // frames were skipped by the log rules).
    void standardFramingAvailable(bool available);

private:
    void logStarting(const QString &path);
    void progress(const QString &path, qint64 batchRead, qint64 batchBytes);
    void logRead(const QString &path);

    void readBatch(KissFraming framing = KissFraming::Log);

    void setRunning(bool running);
    void setBusy(bool busy);

    QWidget *m_window;
    Session &m_session;
    LogFileDialog &m_dialog;
    LogSelection m_selection;
    QString m_dialogFolder;
    bool m_running = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_progressShown = false;
    bool m_recordsToShow = false; // the session told of records since the events last ran
    int m_progressInterval = kProgressInterval;
    qint64 m_readChunk = KissLogReader::kDefaultChunk;
    QElapsedTimer m_sinceEvents;
};

} // namespace torven::ui
