// SPDX-License-Identifier: GPL-3.0-or-later

#include "OpenCommand.h"

#include "LogFileDialog.h"
#include "UiLook.h"

#include "base/DisplayText.h"
#include "session/Session.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScopeGuard>

namespace torven::ui {

OpenCommand::OpenCommand(QWidget *window, Session &session, LogFileDialog &dialog, QObject *parent)
    : QObject(parent), m_window(window), m_session(session), m_dialog(dialog)
{
    connect(&session, &Session::logStarting, this, &OpenCommand::logStarting);
    connect(&session, &Session::batchProgress, this, &OpenCommand::progress);
    connect(&session, &Session::readingLog, this, &OpenCommand::setBusy);
    connect(&session, &Session::logRead, this, &OpenCommand::logRead);
    // Records told while a log is read are painted with that piece's progress, without waiting
    // for the interval: the first beacon shows at once.
    connect(&session, &Session::recordsAppended, this, [this] { m_recordsToShow = m_running; });
}

QString OpenCommand::tooManyNamesMessage()
{
    return QStringLiteral("Es wurden zu viele Dateien ausgewählt!");
}

QString OpenCommand::problemMessage(const ReadProblem &problem)
{
    const QString path = QDir::toNativeSeparators(problem.path);
    if (problem.kind == ReadProblem::Kind::CannotOpen)
        return QStringLiteral("%1 could not be opened: %2").arg(path, problem.reason);
    if (problem.kind == ReadProblem::Kind::Stopped) {
        if (problem.offset == 0)
            return QStringLiteral("%1 was not read: reading stopped").arg(path);
        const qint64 size = QFileInfo(problem.path).size();
        const qint64 percent = size > 0 ? problem.offset * 100 / size : 0;
        return QStringLiteral("%1 was read up to %2 %: reading stopped").arg(path).arg(percent);
    }
    return QStringLiteral("%1 could not be read to its end: %2").arg(path, problem.reason);
}

QString OpenCommand::standardFramingHint()
{
    return QStringLiteral("File \u203a Read Again with Standard KISS Framing");
}

QString OpenCommand::batchMessage(const BatchResult &batch, KissFraming framing)
{
    QStringList parts;
    if (batch.skippedBytes > 0) {
        QString skipped = displaytext::bytesOutsideFrames(batch.skippedBytes);
        if (framing == KissFraming::Log)
            skipped += QStringLiteral(" (") + standardFramingHint() + QLatin1Char(')');
        parts << skipped;
    }
    // The failure comes last, where the status line always shows the end.
    if (batch.problem)
        parts << problemMessage(*batch.problem);
    return parts.join(QStringLiteral("; "));
}

void OpenCommand::run()
{
    if (m_running)
        return;

    const LogFileDialog::Answer answer =
        m_dialog.chooseLogFiles(m_window, logselection::fileFilters(), m_dialogFolder);
    // The window takes the keys again (Esc stops the reading), also where no window manager
    // hands them back when the dialog closes.
    if (m_window)
        m_window->activateWindow();
    // A cancel changes nothing: the batch on screen, and the user's place in it, stay.
    if (answer.cancelled)
        return;
    if (!logselection::fitsNamesBuffer(answer.paths)) {
        QMessageBox box(QMessageBox::NoIcon, programTitle(), tooManyNamesMessage(), QMessageBox::Ok,
                        m_window);
        box.exec();
        return;
    }
    readPaths(answer.paths);
}

void OpenCommand::readPaths(const QStringList &paths)
{
    if (m_running)
        return;
    m_selection.choose(paths);
    emit selectionChanged(m_selection.paths());
    readBatch();
}

void OpenCommand::readAgainWithStandardFraming()
{
    if (m_running || m_selection.paths().isEmpty())
        return;
    readBatch(KissFraming::Live);
}

void OpenCommand::setDialogFolder(const QString &folder)
{
    m_dialogFolder = folder;
}

void OpenCommand::readBatch(KissFraming framing)
{
    const QStringList paths = m_selection.paths();
    if (paths.isEmpty()) {
        m_session.readBatch({}); // nothing to read, and nothing left of the batch before
        return;
    }

    m_closing = false;
    emit standardFramingAvailable(false);
    setRunning(true);
    auto restore = qScopeGuard([this] {
        setBusy(false);
        setRunning(false);
    });
    const BatchResult batch = m_session.readBatch(paths, framing, m_readChunk);
    // A batch stopped because the windows are closing shows nothing more; the logs read so far
    // stay.
    if (m_closing)
        return;
    emit standardFramingAvailable(framing == KissFraming::Log && batch.skippedBytes > 0);
    const QString message = batchMessage(batch, framing);
    if (!message.isEmpty())
        emit statusMessage(message, batch.problem ? QDir::toNativeSeparators(batch.problem->path)
                                                  : QString());
}

void OpenCommand::stopReading()
{
    if (m_running)
        m_session.stopReading();
}

void OpenCommand::requestStop()
{
    m_session.stopReading();
    m_closing = true;
}

QString OpenCommand::progressText(const QString &path, qint64 batchRead, qint64 batchBytes)
{
    QString name = QFileInfo(path).fileName();
    if (batchBytes <= 0)
        return name;
    // Never 100 % before the last byte: the share read, rounded down.
    const qint64 percent = std::clamp<qint64>(batchRead * 100 / batchBytes, 0, 100);
    return QStringLiteral("%1 %2 %").arg(name).arg(percent);
}

void OpenCommand::logStarting(const QString &path)
{
    emit statusMessage(QDir::toNativeSeparators(path), QDir::toNativeSeparators(path));
    m_progressShown = false;
    // "Exit", the window closed or "Stop Reading" while events run: the session stops before
    // the next log is opened rather than read on.
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void OpenCommand::progress(const QString &path, qint64 batchRead, qint64 batchBytes)
{
    const bool due = !m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= m_progressInterval;
    if (!due && !m_recordsToShow)
        return;
    m_recordsToShow = false;
    if (due) {
        emit statusMessage(progressText(path, batchRead, batchBytes), QFileInfo(path).fileName());
        m_progressShown = true;
    }
    // The window repaints and takes the user's input: a click browses what is decoded so far,
    // "Stop Reading" ends the batch after this chunk.
    QCoreApplication::processEvents();
    if (due)
        m_sinceEvents.start();
}

void OpenCommand::logRead(const QString &path)
{
    // The status line names the log read last again, as it did before the reading showed how
    // far it got.
    if (m_progressShown)
        emit statusMessage(QDir::toNativeSeparators(path), QDir::toNativeSeparators(path));
}

void OpenCommand::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void OpenCommand::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor); // busy, and still taking input
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace torven::ui
