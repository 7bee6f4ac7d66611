// SPDX-License-Identifier: GPL-3.0-or-later

// Where torven1-decode writes: never over a log it reads, into devices and FIFOs in place, for
// any user; names that are not UTF-8 or hold control characters; Ctrl-C, also while the output's
// reader reads nothing.

#include "CliProcess.h"
#include "OutputPipe.h"
#include "TestFiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace torven::testing;

// posix_spawn needs an explicit environment; passing environ gives the child this test's own
// environment rather than programEnvironment().
extern char **environ;

namespace {

const QString kData = QStringLiteral(TORVEN_TEST_DATA "/cli/");
const QString kDecoder = programPath(QStringLiteral("torven1-decode"));

// The CSV of pass1.kss and pass2.kss decoded together, in that order; every run here over those
// two logs (or a copy of them) must match it.
QByteArray expectedCsv()
{
    return readAll(kData + QStringLiteral("pass1-pass2.csv"));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Runs the decoder with arguments given as raw bytes (QProcess can only pass UTF-8), output
// and errors into files of `dir`.
CliRun runRaw(const QList<QByteArray> &arguments, const QTemporaryDir &dir)
{
    QList<QByteArray> argv{native(kDecoder)};
    argv += arguments;
    // The pointers point into argv's byte arrays, which must outlive posix_spawn. The array ends
    // with the null entry that exec needs.
    std::vector<char *> pointers;
    for (QByteArray &a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const QByteArray out = native(dir.filePath(QStringLiteral("raw.out")));
    const QByteArray err = native(dir.filePath(QStringLiteral("raw.err")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null on standard input the decoder never waits on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, argv.first().constData(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn, a failed wait or death by a signal all give a default CliRun, which the
    // callers' exit-code checks then refuse.
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return {};
    // Both files are read only after the child has exited, so its output is complete.
    return {WEXITSTATUS(status), readAll(QFile::decodeName(out)), readAll(QFile::decodeName(err))};
}

bool isRoot()
{
    // An effective uid of 0; used to skip rows that need mknod or setpriv.
    return ::geteuid() == 0;
}

// The kind of file at the path, not following a last symbolic link.
mode_t kindOf(const QString &path)
{
    struct stat st
    {};
    return ::lstat(native(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

enum class Target
{
    TheLog,
    SymbolicLink,
    HardLink,
    OtherSpelling,
    AnotherLogByGlob,
    LogOnStandardInput,
    StandardOutputAppendedToTheLog,
};

} // namespace

// Lets Target serve as a QTest column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(Target)

class TestCliOutput : public QObject
{
    Q_OBJECT

private slots:
    void neverWritesOverALog_data();
    void neverWritesOverALog();
    void fifoIsWrittenInPlace();
    void devicesAreWrittenInPlace_data();
    void devicesAreWrittenInPlace();
    void nameThatIsNotUtf8();
    void controlCharactersInNamesAreEscaped();
    void interruptRemovesTheUnfinishedFile_data();
    void interruptRemovesTheUnfinishedFile();
    void failedOutputNamesTheSystemsReason_data();
    void failedOutputNamesTheSystemsReason();
    void folderIsSyncedAfterTheRename();
    void interruptWhileTheOutputWaits_data();
    void interruptWhileTheOutputWaits();
};

void TestCliOutput::neverWritesOverALog_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<QByteArray>("message");
    // Every row expects exactly one line on standard error containing its message.
    const QByteArray isALog = "not written: it is one of the logs read";
    QTest::newRow("the log itself") << Target::TheLog << isALog;
    QTest::newRow("a symbolic link to it") << Target::SymbolicLink << isALog;
    QTest::newRow("a hard link to it") << Target::HardLink << isALog;
    QTest::newRow("another spelling of its path") << Target::OtherSpelling << isALog;
    QTest::newRow("-o *.kss: the first log of the glob")
        << Target::AnotherLogByGlob << QByteArray("not written: it is a KISS log");
    QTest::newRow("the log comes on standard input") << Target::LogOnStandardInput << isALog;
    QTest::newRow("standard output appended to the log (>>)")
        << Target::StandardOutputAppendedToTheLog
        << QByteArray("standard output not written: it is one of the logs read");
}

void TestCliOutput::neverWritesOverALog()
{
    QFETCH(Target, target);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("pass1.kss"));
    const QString other = dir.filePath(QStringLiteral("pass2.kss"));
    QVERIFY(QFile::copy(kData + "pass1.kss", log));
    QVERIFY(QFile::copy(kData + "pass2.kss", other));
    const QByteArray logBytes = readAll(log);
    const QByteArray otherBytes = readAll(other);

    // Made before the switch, because two cases redirect its standard input or output.
    QProcess process;
    QStringList arguments;
    switch (target) {
    case Target::TheLog:
        arguments = {"-o", log, log, other};
        break;
    case Target::SymbolicLink:
        QVERIFY(QFile::link(log, dir.filePath("link.csv")));
        arguments = {log, other, "-o", dir.filePath("link.csv")};
        break;
    case Target::HardLink:
        // Qt's QFile::link makes only symbolic links, so the hard link, a second name for the same
        // file, comes from ::link.
        QVERIFY(::link(native(log).constData(), native(dir.filePath("hard.csv")).constData()) == 0);
        arguments = {log, other, "-o", dir.filePath("hard.csv")};
        break;
    case Target::OtherSpelling:
        // "sub" must exist, or the path "sub/../pass1.kss" would not resolve.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        arguments = {log, "-o", dir.path() + "/sub/../pass1.kss"};
        break;
    case Target::AnotherLogByGlob:
        // The output names a log that is not among the inputs; the message shows it is refused for
        // what the file holds.
        arguments = {"-o", other, log};
        break;
    case Target::LogOnStandardInput:
        process.setStandardInputFile(log);
        arguments = {"-", "-o", log};
        break;
    case Target::StandardOutputAppendedToTheLog:
        // Without -o, the CSV would go to standard output and be appended to the very log being
        // read.
        process.setStandardOutputFile(log, QIODevice::Append);
        arguments = {log, other};
        break;
    }
    process.setProcessEnvironment(programEnvironment());
    process.start(kDecoder, arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    // A single newline: exactly one message line, with no second complaint.
    QVERIFY2(err.contains(message) && err.count('\n') == 1, err.constData());
    // Both logs keep their bytes, so nothing was truncated or appended.
    QCOMPARE(readAll(log), logBytes);
    QCOMPARE(readAll(other), otherBytes);
}

void TestCliOutput::fifoIsWrittenInPlace()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("lines"));
    // Opening a FIFO for writing waits until a reader opens it, so the reader thread starts before
    // the decoder. readAll returns once the decoder closes its end.
    QVERIFY(::mkfifo(native(fifo).constData(), 0600) == 0);
    QByteArray received;
    std::thread reader([&] { received = readAll(fifo); });
    const CliRun run = runDecoder({"-o", fifo, kData + "pass1.kss", kData + "pass2.kss"});
    reader.join();
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(received, expectedCsv());
    // It is still the FIFO, not a file renamed over it. QDir::System is what makes the listing
    // show a FIFO at all, so any temporary file left beside it would also show.
    QCOMPARE(kindOf(fifo), mode_t(S_IFIFO));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"lines"});
}

void TestCliOutput::devicesAreWrittenInPlace_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("/dev/null") << "/dev/null" << false;
    QTest::newRow("/dev/stdout") << "/dev/stdout" << false;
    QTest::newRow("a device node made here") << "node" << false;
    QTest::newRow("/dev/null, as nobody") << "/dev/null" << true;
    QTest::newRow("/dev/stdout, as nobody") << "/dev/stdout" << true;
}

void TestCliOutput::devicesAreWrittenInPlace()
{
    QFETCH(QString, device);
    QFETCH(bool, asNobody);
    QTemporaryDir dir;
    QString target = device;
    if (device == QLatin1String("node")) {
        if (!isRoot())
            QSKIP("making a device node needs root");
        target = dir.filePath(QStringLiteral("null-node"));
        // A character device node in the temporary folder, writable by all.
        QVERIFY(::mknod(native(target).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        // On a folder mounted nodev the node exists but cannot be opened, so the row is skipped
        // rather than failed.
        const int probe = ::open(native(target).constData(), O_WRONLY);
        if (probe < 0)
            QSKIP("the temporary folder's file system does not open device nodes (nodev)");
        ::close(probe);
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (asNobody && (!isRoot() || setpriv.isEmpty()))
        QSKIP("running as nobody needs root and setpriv");

    // The logs where nobody can read them too.
    const QString logs = dir.filePath(QStringLiteral("logs"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    // Owner rwx and others r-x, with nothing for the group (0705), so nobody can walk both
    // folders; the logs get read for owner and others (0404).
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(logs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ExeOther | QFile::ReadOther);
    for (const char *name : {"pass1.kss", "pass2.kss"}) {
        QVERIFY(QFile::copy(kData + name, logs + '/' + name));
        QFile::setPermissions(logs + '/' + name, QFile::ReadOwner | QFile::ReadOther);
    }
    const QStringList decode{"-o", target, logs + "/pass1.kss", logs + "/pass2.kss"};

    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    // setpriv switches real and effective user and group to nobody, drops extra groups, then runs
    // the decoder with the same arguments.
    if (asNobody)
        process.start(setpriv,
                      QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", kDecoder} +
                          decode);
    else
        process.start(kDecoder, decode);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, err.constData());
    // Exact equality: any complaint about the target would add a line.
    QCOMPARE(err, QByteArray("torven1-decode: 63 bytes outside frames skipped\n"));
    const QByteArray out = process.readAllStandardOutput();
    // Only /dev/stdout may carry the CSV into the captured output; the other targets must swallow
    // it.
    QCOMPARE(out, device == QLatin1String("/dev/stdout") ? expectedCsv() : QByteArray());
    // Still the device it was, not a file renamed over it.
    if (device != QLatin1String("/dev/stdout"))
        QCOMPARE(kindOf(target), mode_t(S_IFCHR));
}

void TestCliOutput::nameThatIsNotUtf8()
{
    // A log named in Latin-1 ("café.kss" with the byte E9) opens by its bytes, and messages show
    // the byte escaped.
    QTemporaryDir dir;
    // The name is built as bytes; a lone E9 byte is not valid UTF-8, so no QString path would give
    // these bytes back.
    const QByteArray name = native(dir.path()) + "/caf\xE9.kss";
    {
        // O_EXCL makes the call fail rather than reuse an existing file.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        const QByteArray log = readAll(kData + "pass2.kss");
        QCOMPARE(::write(fd, log.constData(), static_cast<std::size_t>(log.size())),
                 ssize_t(log.size()));
        ::close(fd);
    }
    // A copy of pass2.kss under the Latin-1 name, after pass1.kss, must give the same CSV as the
    // fixture pair.
    const CliRun run = runRaw({native(kData + "pass1.kss"), name}, dir);
    ::unlink(name.constData()); // Qt's own clean-up cannot name it
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expectedCsv());

    const CliRun missing = runRaw({native(dir.path()) + "/gone\xE9.kss"}, dir);
    QCOMPARE(missing.exitCode, 1);
    // The byte is shown as the four characters \xE9, not written raw.
    QCOMPARE(missing.err, "torven1-decode: cannot open " + native(dir.path()) +
                              "/gone\\xE9.kss: No such file or directory\n");
}

void TestCliOutput::controlCharactersInNamesAreEscaped()
{
    QTemporaryDir dir;
    // The file is never made, so opening it fails and the name turns up in the error message.
    const QString name = dir.filePath(QStringLiteral("pass\n1\x1B[31m.kss"));
    const CliRun run = runDecoder({name});
    QCOMPARE(run.exitCode, 1);
    // The embedded newline must not split the message into two lines.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(!run.err.contains('\x1B'), run.err.constData());
    // A newline is shown as \n and ESC as \x1B.
    QVERIFY2(run.err.contains("pass\\n1\\x1B[31m.kss: No such file or directory"),
             run.err.constData());
}

void TestCliOutput::interruptRemovesTheUnfinishedFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("TERM") << SIGTERM;
}

void TestCliOutput::interruptRemovesTheUnfinishedFile()
{
    // A log that never ends: the signal ends the run, and the -o file being made goes with it;
    // the old file stays, and the program ends by that same signal, as the shell expects.
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(writeFile(output, "the good file of an earlier run\r\n"));
    // /dev/zero never ends, so the run lasts until the signal comes.
    QList<QByteArray> argv{native(kDecoder), "-o", native(output), "/dev/zero"};
    std::vector<char *> pointers;
    for (QByteArray &a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t quiet; // its line on skipped bytes is not this test's output
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, argv.first().constData(), &quiet, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    // posix_spawn returns an error number instead of setting errno; 0 means the child started.
    QCOMPARE(failed, 0);
    // The run is under way once the decoder has the endless log open; the output file it
    // makes was opened before.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    auto readsTheLog = [&] {
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System | QDir::Files)) {
            if (fd.symLinkTarget() == QLatin1String("/dev/zero"))
                return true;
        }
        return false;
    };
    // The signal is sent only after the log is open, so it reaches a run already under way, with
    // its output file open.
    QTRY_VERIFY_WITH_TIMEOUT(readsTheLog(), 30000);
    ::kill(pid, signal);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // Death by the signal itself, not an exit code, lets a shell report it as usual, for example
    // 130 for SIGINT.
    QVERIFY2(WIFSIGNALED(status), "the decoder did not end by a signal");
    QCOMPARE(WTERMSIG(status), signal);
    QCOMPARE(readAll(output), QByteArray("the good file of an earlier run\r\n"));
    // QDir::Hidden also lists names starting with a dot, so a temporary file left behind would
    // show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

void TestCliOutput::failedOutputNamesTheSystemsReason_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<bool>("asNobody");

    // Each of the four output modes meets each of the four targets below: 16 rows.
    const QList<QPair<const char *, QStringList>> modes{{"csv", {"--csv"}},
                                                        {"json", {"--json"}},
                                                        {"frames", {"--frames"}},
                                                        {"tlm", {"--tlm", "1"}}};
    for (const auto &[name, mode] : modes) {
        QTest::addRow("%s, in a missing folder", name) << "missing/x.csv" << mode << false;
        QTest::addRow("%s, under /proc", name) << "/proc/torven-x.csv" << mode << false;
        QTest::addRow("%s, under /sys", name) << "/sys/torven-x.csv" << mode << false;
        QTest::addRow("%s, a read-only file, as nobody", name) << "read-only.csv" << mode << true;
    }
}

void TestCliOutput::failedOutputNamesTheSystemsReason()
{
    QFETCH(QString, target);
    QFETCH(QStringList, mode);
    QFETCH(bool, asNobody);

    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (asNobody && (!isRoot() || setpriv.isEmpty()))
        QSKIP("running as nobody needs root and setpriv");
    QTemporaryDir dir;
    // A folder anyone may write in, as /tmp: only the file itself is refused.
    QVERIFY(::chmod(native(dir.path()).constData(), 01777) == 0);
    const QString log = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(QFile::copy(kData + "pass1.kss", log));
    // 0644 so that nobody can read the log.
    QVERIFY(::chmod(native(log).constData(), 0644) == 0);
    const QString path = QDir::isAbsolutePath(target) ? target : dir.filePath(target);

    QString reason;
    if (asNobody) {
        // Owned by the user running the test, mode 0644, so nobody cannot write it.
        QVERIFY(writeFile(path, "an earlier report\r\n"));
        QVERIFY(::chmod(native(path).constData(), 0644) == 0);
        reason = QStringLiteral("Permission denied");
    } else {
        // What the system says to making a file there.
        const QByteArray probe = native(QFileInfo(path).absolutePath() + "/torven-probe");
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            QSKIP("a file can be made there on this system");
        }
        // Read straight after the failed open, before any other call can change errno.
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    const QByteArray before = readAll(path);

    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    const QStringList decode = mode + QStringList{"-o", path, log};
    if (asNobody)
        process.start(setpriv,
                      QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", kDecoder} +
                          decode);
    else
        process.start(kDecoder, decode);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 1);
    // endsWith, because other lines may come first; the last line must name the path as given and
    // the system's reason.
    QVERIFY2(err.endsWith(("torven1-decode: cannot write " + path + ": " + reason + "\n").toUtf8()),
             err.constData());
    QCOMPARE(readAll(path), before);
    // Only the log is left in the folder, plus read-only.csv in the nobody rows, so a leftover
    // temporary file would raise the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), asNobody ? 2 : 1);
}

void TestCliOutput::folderIsSyncedAfterTheRename()
{
    // A power cut after the rename must not take the new name with it: the folder holding it is
    // synced once the file is in place.
    const QString strace = straceProgram();
    if (strace.isEmpty())
        QSKIP("needs strace, allowed to trace");
    QTemporaryDir dir;
    // The trace shows the folder in resolved form, so the canonical path is what gets compared.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString trace = dir.filePath(QStringLiteral("trace"));
    // Two rounds: a new name, then a name that already exists and gets replaced.
    for (const bool exists : {false, true}) {
        const QString output = folder + (exists ? "/again.csv" : "/new.csv");
        if (exists)
            QVERIFY(writeFile(output, "an earlier run\r\n"));
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.start(strace,
                      tracedArguments(trace, kDecoder, {"-o", output, kData + "pass1.kss"}));
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QList<QByteArray> calls = readAll(trace).split('\n');
        qsizetype named = -1; // the last call that put a file under the output's name
        qsizetype folderSynced = -1;
        // Keeps the last index of each. With a rename at index 40 and a folder fsync at 42 the
        // check passes; with the only fsync at 30 it fails. " rename" also matches renameat and
        // renameat2.
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if ((calls[i].contains(" rename") || calls[i].contains(" linkat")) &&
                calls[i].contains(native(output)))
                named = i;
            if (calls[i].contains("fsync(") && calls[i].contains("<" + native(folder) + ">)"))
                folderSynced = i;
        }
        QVERIFY2(named >= 0, readAll(trace).constData());
        QVERIFY2(folderSynced > named, readAll(trace).constData());
    }
}

void TestCliOutput::interruptWhileTheOutputWaits_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("TERM") << SIGTERM;
}

void TestCliOutput::interruptWhileTheOutputWaits()
{
    // `torven1-decode log | sleep 60`: the output's reader reads nothing, the pipe fills, and the
    // decoder waits to write. The signal ends that wait, and the program by that signal.
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("long.kss"));
    // A thousand copies of pass1.kss make far more CSV than a pipe holds, so the writes block.
    QVERIFY(writeFile(log, readAll(kData + QStringLiteral("pass1.kss")).repeated(1000)));
    OutputPipe out;
    QVERIFY(out.isValid());
    QProcess decoder;
    decoder.setProcessEnvironment(programEnvironment());
    // The modifier runs in the child before exec, so this setup applies to the decoder alone.
    decoder.setChildProcessModifier([&out] { out.becomeStandardOutput(); });
    decoder.start(kDecoder, {QStringLiteral("--csv"), log});
    QVERIFY(decoder.waitForStarted());
    out.closeWriter();
    QTRY_VERIFY_WITH_TIMEOUT(out.isFull(), 30000);
    // Still running after a further 200 ms shows the decoder is waiting on its output, not
    // finishing.
    QTest::qWait(200);
    QCOMPARE(decoder.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(decoder.processId()), signal);
    // Within a second on an idle machine; the patience is for a loaded one.
    QVERIFY2(decoder.waitForFinished(10000), "the decoder still waits for its output");
    // CrashExit means it ended by the signal, not by exit(); the exit code compared is that
    // signal's number.
    QCOMPARE(decoder.exitStatus(), QProcess::CrashExit);
    QCOMPARE(decoder.exitCode(), signal);
}

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
