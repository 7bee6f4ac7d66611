// SPDX-License-Identifier: GPL-3.0-or-later

#include "OpenCommand.h"

#include "LogFileDialog.h"
#include "UiLook.h"

#include "decode/DisplayText.h"
#include "intake/LogSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScopeGuard>

namespace torven::ui {

OpenCommand::OpenCommand(QWidget *window, LogSession &session, LogFileDialog &dialog,
                         QObject *parent)
    : QObject(parent), m_window(window), m_session(session), m_dialog(dialog)
{}

QString OpenCommand::tooManyNamesMessage()
{
    return QStringLiteral("Es wurden zu viele Dateien ausgewählt!");
}

QString OpenCommand::problemMessage(const ReadProblem &problem)
{
    const QString path = QDir::toNativeSeparators(problem.path);
    if (problem.kind == ReadProblem::Kind::CannotOpen)
        return QStringLiteral("%1 could not be opened: %2").arg(path, problem.reason);
    return QStringLiteral("%1 could not be read to its end: %2").arg(path, problem.reason);
}

QString OpenCommand::batchMessage(const BatchResult &batch)
{
    QStringList parts;
    if (batch.skippedBytes > 0)
        parts << displaytext::bytesOutsideFrames(batch.skippedBytes);
    // The failure comes last, where the status line always shows the end.
    if (batch.problem)
        parts << problemMessage(*batch.problem);
    return parts.join(QStringLiteral("; "));
}

void OpenCommand::run()
{
    if (m_running)
        return;

    emit resetView();
    m_session.records.reset();

    const LogFileDialog::Answer answer =
        m_dialog.chooseLogFiles(m_window, logselection::fileFilters());
    if (!answer.cancelled) {
        if (!logselection::fitsNamesBuffer(answer.paths)) {
            QMessageBox box(QMessageBox::NoIcon, programTitle(), tooManyNamesMessage(),
                            QMessageBox::Ok, m_window);
            box.exec();
            return;
        }
        m_selection.choose(answer.paths);
        emit selectionChanged(m_selection.paths());
    }
    // A cancel reads the last completed selection again.
    const QStringList paths = m_selection.paths();
    if (paths.isEmpty())
        return;

    m_stopRequested = false;
    setRunning(true);
    auto restore = qScopeGuard([this] {
        setBusy(false);
        setRunning(false);
    });
    // A batch stopped because the windows are closing shows nothing more; the logs read so far
    // stay.
    const BatchResult batch = loadBatch(m_session, paths, this);
    if (batch.stopped)
        return;
    const QString message = batchMessage(batch);
    if (!message.isEmpty())
        emit statusMessage(message,
                           batch.problem ? QDir::toNativeSeparators(batch.problem->path) : QString());
}

void OpenCommand::requestStop()
{
    m_stopRequested = true;
}

bool OpenCommand::fileStarting(const QString &path)
{
    emit statusMessage(QDir::toNativeSeparators(path), QDir::toNativeSeparators(path));
    QCoreApplication::processEvents();
    // "Exit", or the window closed, while events ran: stop before the next log is opened
    // rather than read on behind closed windows.
    return !m_stopRequested;
}

void OpenCommand::busyChanged(bool busy)
{
    setBusy(busy);
}

void OpenCommand::fileFinished(const QString &, const ReadResult &)
{
    emit logRead();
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
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

} // namespace torven::ui
