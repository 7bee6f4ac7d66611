// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveRun.h"

#include "OutputBuffer.h"

#include "base/DisplayText.h"
#include "intake/FrameStream.h"
#include "live/LiveReception.h"
#include "live/LiveStatus.h"

#include <QEventLoop>
#include <QTimer>

namespace torven::cli {

namespace {
// Returned for every failed run, and also after an interrupt, where the caller then ends the
// program by that signal.
constexpr int kExitFailure = 1;
// The signal handler only sets a flag and wakes no Qt event, so a timer reads the flag this often;
// Ctrl-C stops the reception within about this many milliseconds.
constexpr int kInterruptPollMs = 100;
} // namespace

// Builds the output chain, opens any recording, writes the writer's opening output, then runs an
// event loop until the reception reports Stopped; the exit status is chosen from the interrupt
// flag, the output, the connection and the recording, in that order.
int runLive(const LiveRunOptions &options, QIODevice &out,
            const volatile std::sig_atomic_t *interrupted,
            const std::function<void(const QString &)> &report)
{
    OutputBuffer buffer(out);
    // Each line is written out as it ends, so a reader following the output sees every frame at
    // once.
    buffer.setFlushEachLine(true);
    LineWriter writer(options.format, buffer, options.decimalSeparator);
    // Frames go stream, writer, buffer, device; only the buffer's current line is held.
    FrameStream stream(writer);
    // Nothing is kept: each frame becomes its line and is gone.
    LiveReception reception(
        [&stream](std::span<const std::uint8_t> frame) { stream.takeFrame(frame); });

    if (options.tap)
        reception.feed().setTap(options.tap);
    // The recording is opened before anything is written, so a path that cannot be recorded to
    // fails without a partial output.
    if (!options.recordPath.isEmpty()) {
        QString reason;
        if (!reception.record(options.recordPath, &reason)) {
            report(QStringLiteral("cannot record to %1: %2").arg(options.recordPath, reason));
            return kExitFailure;
        }
    }
    // The opening output is flushed before the connection starts, so a refused output is found
    // before any frame is taken in.
    if (!writer.begin() || !buffer.flush()) {
        report(QStringLiteral("cannot write to standard output: %1").arg(buffer.errorString()));
        return kExitFailure;
    }

    QEventLoop loop;
    bool outputFailed = false;
    bool recordingOnly = false; // the output failed; with --retry reception went on
    auto outputProblem = [&] {
        return QStringLiteral("cannot write to standard output: %1").arg(writer.problem());
    };
    // The Stopped state is the only thing that quits the loop; every other ending goes through
    // reception.stop().
    QObject::connect(&reception, &LiveReception::stateChanged, &loop,
                     [&](LiveReception::State state) {
                         report(liveStatusText(reception));
                         if (state == LiveReception::State::Stopped)
                             loop.quit();
                     });
    QObject::connect(
        &reception, &LiveReception::recordingFailed, &loop, [&](const QString &reason) {
            // With the output already gone, the recording was the frames' only destination.
            if (recordingOnly) {
                report(
                    QStringLiteral("recording to %1 stopped: %2").arg(options.recordPath, reason));
                reception.stop(); // the frames have nowhere left to go
                return;
            }
            report(QStringLiteral("recording to %1 stopped: %2; the frames still go to the output")
                       .arg(options.recordPath, reason));
        });
    QObject::connect(&reception, &LiveReception::recordingNameChanged, &loop,
                     [&](Recording::NameChange change) {
                         report(recordingNameChangeText(options.recordPath, change));
                     });
    QObject::connect(&reception, &LiveReception::framesArrived, &loop, [&] {
        // Looked at after each delivery; outputFailed makes the failure handled once, however many
        // deliveries follow.
        if (outputFailed || !(stream.stopped() || buffer.failed()))
            return;
        outputFailed = true;
        if (*interrupted)
            return; // the poll below ends it
        // The frames of this delivery are in the recording already. With --retry the reception
        // goes on into the recording: it is what the user kept the connection up for.
        if (options.retry && reception.recording().isOpen()) {
            recordingOnly = true;
            report(outputProblem() +
                   QStringLiteral("; the frames still go to %1").arg(options.recordPath));
            return;
        }
        reception.stop(); // takes in what the connection still holds
    });
    // Set once the overlong-frame notice has been given.
    bool toldOverlong = false;
    QObject::connect(&reception, &LiveReception::bytesSkipped, &loop, [&] {
        if (toldOverlong || reception.feed().overlongFrames() == 0)
            return;
        toldOverlong = true; // once: a flood would say it for every frame
        report(QStringLiteral(
            "a frame longer than 64 KiB was skipped: its bytes count as outside frames"));
    });
    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, &loop, [&] {
        if (*interrupted)
            reception.stop();
    });
    interruptPoll.start(kInterruptPollMs);

    // A start that stops at once has already emitted Stopped; a quit sent before exec() is not
    // kept, so the loop would otherwise wait for good.
    if (options.serial)
        reception.startSerial(*options.serial, options.retry);
    else
        reception.start(options.server, options.retry);
    if (reception.state() != LiveReception::State::Stopped)
        loop.exec();

    // Reported on every ending, the interrupted one included.
    if (const std::uint64_t skipped = reception.feed().skippedBytes(); skipped > 0)
        report(displaytext::bytesOutsideFrames(static_cast<qint64>(skipped)));
    if (*interrupted)
        return kExitFailure; // the caller ends by the signal
    // finish() writes the closing output; when only the recording went on, the output problem was
    // reported already.
    if (!writer.finish() || buffer.failed() || outputFailed) {
        if (!recordingOnly)
            report(outputProblem());
        return kExitFailure;
    }
    // A run whose output succeeded still fails when no connection was made or the recording broke.
    if (reception.problem() == LiveReception::Problem::ConnectFailed ||
        reception.recording().hasFailed())
        return kExitFailure;
    return 0;
}

} // namespace torven::cli
