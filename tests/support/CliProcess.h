// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <sys/resource.h>

namespace torven::testing {

// One run of a built program.
struct CliRun
{
    int exitCode = -1; // -1: it did not end normally
    QByteArray out;
    QByteArray err;
};

// What the run reads on standard input: the bytes, then the end of input unless `keepOpen` (a
// writer that never finishes, like a radio feed).
struct CliInput
{
    QByteArray bytes;
    bool keepOpen = false;
};

// Where a built program (torven1-decode, torven1-imgconv ...) is.
inline QString programPath(const QString &program)
{
    return QStringLiteral(TORVEN_BIN_DIR "/") + program;
}

// What a built program runs with: this process's environment, LC_ALL set to `locale`.
inline QProcessEnvironment programEnvironment(const QString &locale = QStringLiteral("C"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

// Starts the programs of `process` under a file-size limit (RLIMIT_FSIZE) of `bytes`. SIGXFSZ
// keeps its default: a program that does not guard against the limit is ended by it.
inline void limitFileSize(QProcess &process, qint64 bytes)
{
    process.setChildProcessModifier([bytes] {
        // Runs in the child between fork and exec; async-signal-safe.
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

// strace, to see which system calls a program makes (a sync cannot be seen in the files it
// leaves); empty when it is not installed or may not trace here (a container without ptrace).
inline QString straceProgram()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        return {};
    QProcess probe;
    probe.start(strace,
                {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
    const bool works = probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
                       probe.exitCode() == 0;
    return works ? strace : QString();
}

// The arguments that run `program` under strace, every call that writes, syncs or names a file
// written to `traceFile` as it happens, descriptors shown with their paths.
inline QStringList tracedArguments(const QString &traceFile, const QString &program,
                                   const QStringList &arguments)
{
    // LeakSanitizer cannot work under ptrace: a sanitized program traced here checks no leaks.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    return QStringList{
               QStringLiteral("-E"),
               QStringLiteral("ASAN_OPTIONS=%1detect_leaks=0")
                   .arg(asan.isEmpty() ? QString() : QString::fromLocal8Bit(asan + ':')),
               QStringLiteral("-f"),
               QStringLiteral("-y"),
               QStringLiteral("-e"),
               QStringLiteral("trace=write,fsync,fdatasync,rename,renameat,renameat2,linkat"),
               QStringLiteral("-o"),
               traceFile,
               program} +
           arguments;
}

// Runs one of the built programs with the arguments under the locale given in LC_ALL.
inline CliRun runProgram(const QString &program, const QStringList &arguments,
                         const QString &locale = QStringLiteral("C"), const CliInput &input = {})
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment(locale));
    process.start(programPath(program), arguments);
    if (!process.waitForStarted(60000))
        return {};
    if (!input.bytes.isEmpty())
        process.write(input.bytes);
    if (!input.keepOpen)
        process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs torven1-decode.
inline CliRun runDecoder(const QStringList &arguments, const QString &locale = QStringLiteral("C"),
                         const CliInput &input = {})
{
    return runProgram(QStringLiteral("torven1-decode"), arguments, locale, input);
}

} // namespace torven::testing
