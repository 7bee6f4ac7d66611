// SPDX-License-Identifier: GPL-3.0-or-later

// torven1's command line: the logs it opens, and --help, --version and wrong options answered
// without a window or a display.

#include "app/CommandLine.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using torven::app::CommandLine;
using torven::app::parseCommandLine;

// Registers the enum as a metatype, so QTest can hold it in a data column and QFETCH can read it
// back.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
};

void TestCommandLine::parse_data()
{
    using A = CommandLine::Action;
    // parse() puts the program's name in front, so each row lists only what follows it.
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("logs");
    QTest::addColumn<QString>("error"); // what a usage error prints

    QTest::newRow("nothing: the window alone")
        << QStringList{} << A::Run << QStringList{} << QString();
    // A relative name is resolved against "/home/op", the working folder parse() passes, while an
    // absolute one stays as given; the order is kept.
    QTest::newRow("logs in the order given")
        << QStringList{"b.kss", "/srv/a.kss"} << A::Run
        << QStringList{"/home/op/b.kss", "/srv/a.kss"} << QString();
    // A leading "./" is removed, but ".." is not folded away, as the next row shows.
    QTest::newRow("./ dropped") << QStringList{"./logs/p.kss"} << A::Run
                                << QStringList{"/home/op/logs/p.kss"} << QString();
    QTest::newRow(".. kept") << QStringList{"../x/p.kss"} << A::Run
                             << QStringList{"/home/op/../x/p.kss"} << QString();
    // After "--", "-p.kss" is taken as a log and not as an option.
    QTest::newRow("-- before a log named like an option")
        << QStringList{"--", "-p.kss"} << A::Run << QStringList{"/home/op/-p.kss"} << QString();
    // The window system's own options and their values are no logs.
    QTest::newRow("Qt's -platform") << QStringList{"-platform", "offscreen", "a.kss"} << A::Run
                                    << QStringList{"/home/op/a.kss"} << QString();
    // "-reverse" takes no value and may come after a log.
    QTest::newRow("Qt's -reverse")
        << QStringList{"a.kss", "-reverse"} << A::Run << QStringList{"/home/op/a.kss"} << QString();
    QTest::newRow("--help") << QStringList{"--help"} << A::Help << QStringList{} << QString();
    // Once help is asked for, no logs are returned, even those given before it.
    QTest::newRow("-h among logs")
        << QStringList{"a.kss", "-h"} << A::Help << QStringList{} << QString();
    QTest::newRow("--help-all") << QStringList{"--help-all"} << A::Help << QStringList{}
                                << QString();
    QTest::newRow("--version") << QStringList{"--version"} << A::Version << QStringList{}
                               << QString();
    QTest::newRow("-v") << QStringList{"-v"} << A::Version << QStringList{} << QString();
    // For example, refused("unknown option 'x'") gives "torven1: unknown option 'x'\nTry 'torven1
    // --help'.\n".
    const auto refused = [](const char *message) {
        return QStringLiteral("torven1: %1\nTry 'torven1 --help'.\n")
            .arg(QString::fromUtf8(message));
    };
    // The unknown name is shown without its dashes, and the log after it is not returned.
    QTest::newRow("unknown option") << QStringList{"--csv", "a.kss"} << A::UsageError
                                    << QStringList{} << refused("unknown option 'csv'");
    QTest::newRow("unknown short option")
        << QStringList{"-x"} << A::UsageError << QStringList{} << refused("unknown option 'x'");
    // "-platform" as the last argument has no value to take.
    QTest::newRow("value missing") << QStringList{"a.kss", "-platform"} << A::UsageError
                                   << QStringList{} << refused("missing value after '-platform'");
    // Bytes that are not UTF-8 come kept as U+DC80..U+DCFF (see programargs::fromArgv()).
    QTest::newRow("option with a control character and a byte not UTF-8")
        << QStringList{QStringLiteral("--a\x1B[31m") + QChar(0xDCFF)} << A::UsageError
        << QStringList{} << refused("unknown option 'a\\x1B[31m\\xFF'");
    // The window opens a log by the name Qt gives those bytes, as it always has.
    QTest::newRow("log named in Latin-1")
        << QStringList{QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".kss")} << A::Run
        << QStringList{QFile::decodeName("/home/op/caf\xE9.kss")} << QString();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, logs);
    QFETCH(QString, error);
    // The working folder is fixed, so the expected paths do not depend on where the test runs.
    const CommandLine line = parseCommandLine(QStringList{"torven1"} + arguments, "/home/op");
    QCOMPARE(line.action, action);
    QCOMPARE(line.logs, logs);
    // A usage error: one line saying what is wrong, one saying where to look.
    if (action == CommandLine::Action::UsageError)
        QCOMPARE(line.text, error);
}

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the start of standard output
    QTest::addColumn<QString>("err"); // all of standard error

    // For "--help" only the first line of the output is checked.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: torven1 [options] [LOG...]\n"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "torven1 0.1\n"
                               << "";
    // A usage error exits with 2 and writes nothing to standard output.
    QTest::newRow("wrong option") << QStringList{"--bogus", "a.kss"} << 2 << ""
                                  << "torven1: unknown option 'bogus'\nTry 'torven1 --help'.\n";
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display of any kind: a window, or only the application object, would abort the run.
    QProcess process;
    // The run starts from the system environment and drops only the variables that would show Qt a
    // display or a platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    // TORVEN_BIN_DIR comes from the build and points at the built program.
    process.start(QStringLiteral(TORVEN_BIN_DIR "/torven1"), arguments);
    // A run that hangs fails after 30 seconds instead of blocking the test.
    QVERIFY(process.waitForFinished(30000));
    // A crash or abort fails here even when the exit code would match.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    // An empty expected value means nothing at all may reach standard output; any text is printed
    // as the failure message.
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
    // Standard error is compared whole, not by its start.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), err);
}

// The test makes only a QCoreApplication, so it needs no display of its own.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
