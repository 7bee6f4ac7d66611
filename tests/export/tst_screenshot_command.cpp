// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/ImageConverter.h"
#include "export/ProcessLauncher.h"
#include "export/ScreenshotCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;

namespace {

// Drives ScreenshotCommand::run with a recording launcher, a save function that writes a two-byte
// placeholder, and temporary folders. Each test checks the outcome's status and message for one
// path through run: no log, a target image that is one of the logs read, a failed save, the choice
// between a converter on PATH and one beside the program, and a converter that does not start.
// PathGuard swaps PATH for the length of a test, so converter lookup sees only the test's folders.
// The last test starts a real shell script through DetachedProcessLauncher and reads back the
// exact arguments it received.
class FakeLauncher : public ProcessLauncher
{
public:
    // Counts every call and keeps the last program and arguments, so tests can check that no
    // converter was started (m_starts stays 0) and what exactly would have run; the result is
    // whatever m_succeeds holds.
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        ++m_starts;
        m_program = program;
        m_arguments = arguments;
        return m_succeeds;
    }

    // Set to false to make the start report failure, as for a converter that cannot be launched.
    bool m_succeeds = true;
    int m_starts = 0;
    QString m_program;
    QStringList m_arguments;
};

// Creates the file and fails on a short write, then gives the owner read, write and execute only;
// converter lookup in these tests needs an executable file, so callers wrap a false return in
// QVERIFY.
bool writeExecutable(const QString &path, const QByteArray &script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Saves a stand-in picture and remembers where.
struct SaveRecorder
{
    // Every path handed to the save function, recorded before the failure check so a failed save
    // still shows where it tried to write.
    QStringList saved;
    // When not empty, the save function returns this text as its error without touching the disk.
    QString failure;

    ScreenshotCommand::SaveBmp function()
    {
        // Captures this, so the recorder must outlive every call of the returned function; an
        // empty returned string means success, and the two bytes written are enough for the file
        // to exist on disk.
        return [this](const QString &path) {
            saved << path;
            if (!failure.isEmpty())
                return failure;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return file.errorString();
            file.write("BM");
            return QString();
        };
    }
};

// Puts PATH back however a test ends.
class PathGuard
{
public:
    // Keeps the old value so the destructor restores it even when a QVERIFY returns from the test
    // early.
    explicit PathGuard(const QString &path) : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    ~PathGuard() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

class TestScreenshotCommand : public QObject
{
    Q_OBJECT

private slots:
    void noLogCapturesNothing();
    void imageThatWouldReplaceALogIsRefused_data();
    void imageThatWouldReplaceALogIsRefused();
    void unsavedBitmapStartsNoConverter();
    void converterChoice_data();
    void converterChoice();
    void converterThatDoesNotStartKeepsTheSavedMessage();
    void optionLikePathIsNotAnOption();
    void argumentsReachTheConverterWhole();
};

void TestScreenshotCommand::noLogCapturesNothing()
{
    FakeLauncher launcher;
    SaveRecorder save;
    // The second argument is the folder searched for the bundled converter; here it does not
    // exist.
    const ScreenshotCommand command(launcher, QStringLiteral("/nowhere"));
    // An empty log path must end the command before any bitmap is saved or any converter started.
    const ScreenshotOutcome outcome =
        command.run({}, QStringLiteral("/shots/"), {}, save.function());
    QCOMPARE(outcome.status, ScreenshotOutcome::Status::NoInput);
    QCOMPARE(outcome.message, QStringLiteral("no input file"));
    QVERIFY(save.saved.isEmpty());
    QCOMPARE(launcher.m_starts, 0);
}

void TestScreenshotCommand::imageThatWouldReplaceALogIsRefused_data()
{
    // Image names come from the log's base name with .bmp and .png in the image folder; each row
    // makes one of those two names collide with a log in the batch.
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QString>("otherLogName");
    QTest::addColumn<QString>("refused");
    // The converter deletes the BMP it reads and replaces the PNG it writes.
    QTest::newRow("log named .bmp") << "pass1.bmp"
                                    << ""
                                    << "pass1.bmp";
    // pass1.kss maps to pass1.bmp, which the batch also lists as a log.
    QTest::newRow("another log is the BMP") << "pass1.kss"
                                            << "pass1.bmp"
                                            << "pass1.bmp";
    QTest::newRow("another log is the PNG") << "pass1.kss"
                                            << "pass1.png"
                                            << "pass1.png";
}

void TestScreenshotCommand::imageThatWouldReplaceALogIsRefused()
{
    QFETCH(QString, logName);
    QFETCH(QString, otherLogName);
    QFETCH(QString, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The other log, when set, goes in first so the log being captured is always batch.last().
    QStringList batch;
    if (!otherLogName.isEmpty())
        batch << dir.filePath(otherLogName);
    batch << dir.filePath(logName);

    FakeLauncher launcher;
    SaveRecorder save;
    const ScreenshotCommand command(launcher, dir.path());
    const ScreenshotOutcome outcome =
        command.run(batch.last(), dir.path() + QLatin1Char('/'), batch, save.function());
    // The collision is checked before the save, so no file in the temporary folder is overwritten.
    QCOMPARE(outcome.status, ScreenshotOutcome::Status::TargetIsInput);
    QCOMPARE(outcome.message,
             dir.filePath(refused) + QStringLiteral(" not written: it is one of the logs read"));
    QVERIFY(save.saved.isEmpty());
    QCOMPARE(launcher.m_starts, 0);
}

void TestScreenshotCommand::unsavedBitmapStartsNoConverter()
{
    FakeLauncher launcher;
    SaveRecorder save;
    // A save error stops the command: the message joins the target path and this text, and no
    // converter is offered since there is no bitmap to convert.
    save.failure = QStringLiteral("No such file or directory");
    const ScreenshotCommand command(launcher, QStringLiteral("/nowhere"));
    const ScreenshotOutcome outcome = command.run(QStringLiteral("/logs/pass1.kss"),
                                                  QStringLiteral("/missing/"), {}, save.function());
    QCOMPARE(outcome.status, ScreenshotOutcome::Status::SaveFailed);
    QCOMPARE(outcome.message,
             QStringLiteral("/missing/pass1.bmp could not be saved: No such file or directory"));
    QCOMPARE(save.saved, QStringList{QStringLiteral("/missing/pass1.bmp")});
    QCOMPARE(launcher.m_starts, 0);
    QVERIFY(!outcome.showConverterError());
}

void TestScreenshotCommand::converterChoice_data()
{
    // Each row decides whether an executable named as the PATH converter exists in bin and whether
    // the bundled one exists beside the program; when both exist the one on PATH wins.
    QTest::addColumn<bool>("nconvertOnPath");
    QTest::addColumn<bool>("bundledBesideProgram");
    QTest::addColumn<QString>("expected"); // "nconvert", "bundled" or "" for none
    QTest::newRow("both: nconvert") << true << true << "nconvert";
    QTest::newRow("nconvert only") << true << false << "nconvert";
    QTest::newRow("bundled only") << false << true << "bundled";
    QTest::newRow("neither") << false << false << "";
}

void TestScreenshotCommand::converterChoice()
{
    QFETCH(bool, nconvertOnPath);
    QFETCH(bool, bundledBesideProgram);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString app = dir.filePath(QStringLiteral("app"));
    const QString shots = dir.filePath(QStringLiteral("shots"));
    for (const QString &d : {bin, app, shots})
        QVERIFY(QDir().mkpath(d));
    const QString nconvert = bin + QStringLiteral("/nconvert");
    const QString bundled = app + QStringLiteral("/torven1-imgconv");
    if (nconvertOnPath)
        QVERIFY(writeExecutable(nconvert, "#!/bin/sh\nexit 0\n"));
    if (bundledBesideProgram)
        QVERIFY(writeExecutable(bundled, "#!/bin/sh\nexit 0\n"));
    // PATH holds only the test's bin folder and a missing one, so no converter installed on the
    // machine can be found.
    const PathGuard path(bin + QStringLiteral(":/nonexistent"));

    FakeLauncher launcher;
    SaveRecorder save;
    const ScreenshotCommand command(launcher, app);
    // The log name kss_pass1.kss yields bmp_pass1.bmp: the kss_ prefix becomes bmp_, as the
    // expected path below shows.
    const ScreenshotOutcome outcome = command.run(QStringLiteral("/logs/kss_pass1.kss"),
                                                  shots + QLatin1Char('/'), {}, save.function());

    const QString bmp = shots + QStringLiteral("/bmp_pass1.bmp");
    QCOMPARE(save.saved, QStringList{bmp});
    // With no converter the bitmap still exists, so the outcome is ConverterMissing with a plain
    // saved message and showConverterError() true.
    if (expected.isEmpty()) {
        QCOMPARE(outcome.status, ScreenshotOutcome::Status::ConverterMissing);
        QVERIFY(outcome.showConverterError());
        QCOMPARE(outcome.message, bmp + QStringLiteral(" saved"));
        QCOMPARE(launcher.m_starts, 0);
        return;
    }
    QCOMPARE(outcome.status, ScreenshotOutcome::Status::ConverterStarted);
    QCOMPARE(outcome.message, shots + QStringLiteral("/bmp_pass1.png converted and saved"));
    QCOMPARE(launcher.m_program, expected == QLatin1String("nconvert") ? nconvert : bundled);
    // The bitmap path is the last argument, after the fixed options.
    const QStringList arguments{"-out",    "png", "-transpcolor", "240", "240", "240",
                                "-colors", "256", "-quiet",       "-D",  bmp};
    QCOMPARE(launcher.m_arguments, arguments);
}

void TestScreenshotCommand::converterThatDoesNotStartKeepsTheSavedMessage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only the bundled script exists and PATH points nowhere, so the launcher is asked once and
    // its failure decides the outcome.
    QVERIFY(writeExecutable(dir.filePath(QStringLiteral("torven1-imgconv")), "#!/bin/sh\n"));
    const PathGuard path(QStringLiteral("/nonexistent"));
    FakeLauncher launcher;
    launcher.m_succeeds = false;
    SaveRecorder save;
    const ScreenshotCommand command(launcher, dir.path());
    const ScreenshotOutcome outcome = command.run(
        QStringLiteral("/logs/pass1.kss"), dir.path() + QLatin1Char('/'), {}, save.function());
    // A failed start is reported like a missing converter, and the bitmap written by the recorder
    // stays on disk.
    QCOMPARE(launcher.m_starts, 1);
    QCOMPARE(outcome.status, ScreenshotOutcome::Status::ConverterMissing);
    QCOMPARE(outcome.message, dir.filePath(QStringLiteral("pass1.bmp")) + QStringLiteral(" saved"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("pass1.bmp"))));
    // Pins the text and title constants kept in imageconverter for the not-found error.
    QCOMPARE(QLatin1String(imageconverter::kNotFoundText), QLatin1String("nconvert.exe not found"));
    QCOMPARE(QLatin1String(imageconverter::kNotFoundTitle), QLatin1String("Error"));
}

void TestScreenshotCommand::optionLikePathIsNotAnOption()
{
    // An empty image folder makes the name relative; "-x.bmp" would read as an option.
    QCOMPARE(imageconverter::arguments(QStringLiteral("-x.bmp")).last(),
             QStringLiteral("./-x.bmp"));
    // A name that does not start with a dash is passed as it stands.
    QCOMPARE(imageconverter::arguments(QStringLiteral("x.bmp")).last(), QStringLiteral("x.bmp"));
}

void TestScreenshotCommand::argumentsReachTheConverterWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString app = dir.filePath(QStringLiteral("app"));
    // Quotes, semicolons, command substitution, backticks, & and | in the folder name would run
    // commands if the arguments were ever joined into a shell line.
    const QString shots = dir.filePath(
        QStringLiteral("shots with 'single' \"double\"; $(touch pwned) `touch pwned` & |"));
    for (const QString &d : {app, shots})
        QVERIFY(QDir().mkpath(d));
    // The converter writes what it was given, one argument per NUL, then moves the list in place
    // so the test never reads half of it.
    const QString record = dir.filePath(QStringLiteral("argv"));
    // printf receives the script path as $0 and each argument as its own word, so the record shows
    // argument boundaries exactly; the record path itself sits inside single quotes in the script.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > '" + record.toUtf8() +
                              ".part' && /bin/mv '" + record.toUtf8() + ".part' '" +
                              record.toUtf8() + "'\n";
    const QString converter = app + QStringLiteral("/torven1-imgconv");
    QVERIFY(writeExecutable(converter, script));
    const QString oldCurrent = QDir::currentPath();
    // The working folder is the temporary one, so a touch run by a shell with a relative name
    // would create a file there, which the end of the test checks for.
    QDir::setCurrent(dir.path());
    // With no converter on PATH, the bundled script beside the program is the one started.
    const PathGuard path(QStringLiteral("/nonexistent"));

    DetachedProcessLauncher launcher;
    SaveRecorder save;
    const ScreenshotCommand command(launcher, app);
    const QString log = QStringLiteral("/logs/pass 1;$(touch pwned).kss");
    const ScreenshotOutcome outcome =
        command.run(log, shots + QLatin1Char('/'), {}, save.function());
    QCOMPARE(outcome.status, ScreenshotOutcome::Status::ConverterStarted);

    // The launcher returns without waiting for the script, so the test polls for the finished
    // record for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QDir::setCurrent(oldCurrent);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on NUL gives one element per argument plus an empty one after the final NUL.
    QList<QByteArray> received = file.readAll().split('\0');
    QCOMPARE(received.takeLast(), QByteArray()); // after the last NUL
    QStringList arguments;
    for (const QByteArray &a : received)
        arguments << QString::fromUtf8(a);

    const QString bmp = shots + QStringLiteral("/pass 1;$(touch pwned).bmp");
    // $0 is the program path as started; the rest must equal what imageconverter::arguments
    // produces for the same bitmap, unsplit and unchanged.
    QCOMPARE(arguments.takeFirst(), converter);
    QCOMPARE(arguments, imageconverter::arguments(bmp));
    QCOMPARE(arguments.last(), bmp);
    // Neither the working folder nor the image folder holds a file from the touch commands
    // embedded in the names.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(shots + QStringLiteral("/pwned")));
}

QTEST_GUILESS_MAIN(TestScreenshotCommand)
#include "tst_screenshot_command.moc"
