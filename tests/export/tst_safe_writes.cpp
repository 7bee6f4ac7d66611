// SPDX-License-Identifier: GPL-3.0-or-later

// Real write failures, not simulated ones: each writer runs as its own process under a file-size
// limit (RLIMIT_FSIZE; each program turns the signal that would end it into a failed write),
// or writes to a device that is always full.
#include "CliProcess.h"
#include "TestFiles.h"
#include "export/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace torven;
using namespace torven::testing;

namespace {

const QString kBin = QStringLiteral(TORVEN_BIN_DIR);
const QString kLog = QStringLiteral(TORVEN_SOURCE_DIR "/examples/sample.kss");
// Far below every output of the table, far above the bytes the programs write before them.
constexpr rlim_t kLimit = 256;

struct Run
{
    int exitCode = -1; // -1: it did not end normally
    QByteArray err;
};

// `limit` 0 runs without a limit.
Run runProgram(const QString &program, const QStringList &arguments, rlim_t limit)
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment());
    if (limit > 0) // the program itself must not let the limit end it
        limitFileSize(process, qint64(limit));
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `body` in a forked child that drops root's rights first (to nobody) and hands its text
// back through a pipe.
QString inChildWithoutRoot(const std::function<QString()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const QByteArray text = body().toUtf8();
        const bool sent = ::write(fds[1], text.constData(), size_t(text.size())) == text.size();
        ::_exit(sent ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray text;
    char chunk[256];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child failed");
    return QString::fromUtf8(text);
}

QImage screenshotLike()
{
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    return image;
}

} // namespace

class TestSafeWrites : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteNeverReplacesTheOldFile_data();
    void failedWriteNeverReplacesTheOldFile();
    void fullDeviceIsReported();
    void fifoIsWrittenNotReplaced();
    void openDescriptorIsWrittenAsItStands();
};

void TestSafeWrites::failedWriteNeverReplacesTheOldFile_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // {target} and {bmp} stand for the paths
    QTest::addColumn<QString>("target");

    const QString decoder = kBin + QStringLiteral("/torven1-decode");
    QTest::newRow("CSV") << decoder << QStringList{"--csv", "-o", "{target}", kLog} << "out.csv";
    QTest::newRow("frames") << decoder << QStringList{"--frames", "-o", "{target}", kLog}
                            << "out.frames";
    QTest::newRow("JSON") << decoder << QStringList{"--json", "-o", "{target}", kLog} << "out.json";
    QTest::newRow("TLM") << decoder << QStringList{"--tlm", "1", "-o", "{target}", kLog}
                         << "out.tlm";
    QTest::newRow("BMP") << kBin + QStringLiteral("/bmp_saver") << QStringList{"{target}"}
                         << "shot.bmp";
    QTest::newRow("PNG") << kBin + QStringLiteral("/torven1-imgconv")
                         << QStringList{"-out", "png",     "-transpcolor", "240", "240",
                                        "240",  "-colors", "256",          "-D",  "{bmp}"}
                         << "shot.png";
}

void TestSafeWrites::failedWriteNeverReplacesTheOldFile()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString targetPath = dir.filePath(target);
    const QString bmpPath = dir.filePath(QStringLiteral("shot.bmp"));
    for (QString &arg : arguments)
        arg.replace(QLatin1String("{target}"), targetPath).replace(QLatin1String("{bmp}"), bmpPath);
    const auto prepareInput = [&] {
        return target != QLatin1String("shot.png") || screenshotLike().save(bmpPath, "BMP");
    };

    // Unlimited, the output is well beyond the limit: the limit really cuts it.
    QVERIFY(prepareInput());
    const Run full = runProgram(program, arguments, 0);
    QCOMPARE(full.exitCode, 0);
    QVERIFY2(QFileInfo(targetPath).size() > qint64(kLimit) * 2,
             qPrintable(QString::number(QFileInfo(targetPath).size())));

    const QByteArray old("the old file, which must survive byte for byte\n");
    QVERIFY(writeFile(targetPath, old));
    QVERIFY(prepareInput());
    const QByteArray bmpBefore = readAll(bmpPath);
    const QStringList before = entries(dir.path());

    const Run limited = runProgram(program, arguments, kLimit);
    QCOMPARE(limited.exitCode, 1);
    QVERIFY2(limited.err.contains("File too large"), limited.err.constData());
    QCOMPARE(readAll(targetPath), old);
    // No temporary file left behind, and the converter's input is still there.
    QCOMPARE(entries(dir.path()), before);
    if (target == QLatin1String("shot.png"))
        QCOMPARE(readAll(bmpPath), bmpBefore);
}

void TestSafeWrites::fullDeviceIsReported()
{
    // /dev/full takes every open and refuses every write with ENOSPC; it is written directly,
    // never replaced, and the failure is reported in the system's words. The writer runs in a
    // child without root's rights: one that went wrong could otherwise rename a file over the
    // device node.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    const QString reason = inChildWithoutRoot([] {
        const WriteOutcome outcome = AtomicFileWriter().write(
            QStringLiteral("/dev/full"), [](QIODevice &out) { return out.write("x", 1) == 1; });
        return outcome.ok ? QStringLiteral("written") : outcome.reason;
    });
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    struct stat st;
    QCOMPARE(::stat("/dev/full", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

void TestSafeWrites::fifoIsWrittenNotReplaced()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A reader on the other end, in its own process so the writer's open does not wait forever.
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    QVERIFY(reader.waitForStarted());
    const WriteOutcome outcome = AtomicFileWriter().write(
        fifo, [](QIODevice &out) { return out.write("through the pipe\n") == 17; });
    QVERIFY2(outcome.ok, qPrintable(outcome.reason));
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.readAllStandardOutput(), QByteArray("through the pipe\n"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(entries(dir.path()), QStringList{"pipe"});
}

void TestSafeWrites::openDescriptorIsWrittenAsItStands()
{
    // -o /dev/stdout with standard output sent to a log opened for appending: the output is
    // appended through that descriptor, not a new file renamed over the log.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("session.log"));
    const QByteArray earlier("earlier lines of the session\n");
    QVERIFY(writeFile(log, earlier));
    const QStringList arguments{"--frames", "-o", "/dev/stdout", kLog};

    QProcess appending;
    appending.setStandardOutputFile(log, QIODevice::Append);
    appending.start(kBin + QStringLiteral("/torven1-decode"), arguments);
    QVERIFY(appending.waitForFinished(60000));
    QCOMPARE(appending.exitCode(), 0);

    QProcess piped;
    piped.start(kBin + QStringLiteral("/torven1-decode"), arguments);
    QVERIFY(piped.waitForFinished(60000));
    QCOMPARE(piped.exitCode(), 0);
    const QByteArray frames = piped.readAllStandardOutput();
    QVERIFY(frames.size() > 1000);

    QCOMPARE(readAll(log), earlier + frames);
    QCOMPARE(entries(dir.path()), QStringList{"session.log"});
}

QTEST_GUILESS_MAIN(TestSafeWrites)
#include "tst_safe_writes.moc"
