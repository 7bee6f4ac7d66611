// SPDX-License-Identifier: GPL-3.0-or-later

// The command-line conventions every program of the project keeps: --help and --version print
// on standard output and exit 0; a usage error prints one line and a pointer to --help on
// standard error, nothing on standard output, and exits 2, the bytes typed shown escaped. One row
// per program and case: a new program adds its rows to conventions_data().

#include "CliProcess.h"

#include <torven/version.h>

#include <QTest>

namespace {

enum class Expect
{
    Help,
    Version,
    UsageError
};

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestProgramArguments : public QObject
{
    Q_OBJECT

private slots:
    void conventions_data();
    void conventions();
};

void TestProgramArguments::conventions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QByteArray>(
        "text"); // help: how it starts; usage error: the error line's message

    struct UsageError
    {
        QStringList arguments;
        const char *what;
        QByteArray message; // as printed after "<program>: "
    };
    // `usage`: how --help starts when it is not "Usage: <program> ".
    auto rows = [](const char *program, const QList<UsageError> &usageErrors,
                   QByteArray usage = {}) {
        const QString name = QString::fromLatin1(program);
        if (usage.isEmpty())
            usage = "Usage: " + QByteArray(program) + ' ';
        QTest::addRow("%s --help", program)
            << name << QStringList{"--help"} << Expect::Help << usage;
        QTest::addRow("%s -h", program) << name << QStringList{"-h"} << Expect::Help << usage;
        QTest::addRow("%s --version", program)
            << name << QStringList{"--version"} << Expect::Version << QByteArray();
        for (const auto &[arguments, what, message] : usageErrors)
            QTest::addRow("%s: %s", program, what)
                << name << arguments << Expect::UsageError << message;
    };
    // An option that would turn the terminal red: shown as \x1B, never written as the byte.
    const QString red = QStringLiteral("--bo\x1B[31mgus");
    const QByteArray redShown = "unknown option 'bo\\x1B[31mgus'";
    rows("torven1-decode",
         {{{"--bogus", "a.kss"}, "unknown option", "unknown option 'bogus'"},
          {{red, "a.kss"}, "unknown option with a control character", redShown},
          {{}, "no log", "no log file given"},
          {{"a.kss", "-o"}, "-o without its value", "-o needs a file name"},
          {{"--tlm", "two", "a.kss"}, "a value that is no number", "--tlm needs a beacon number"},
          {{"--csv", "--json", "a.kss"},
           "two formats",
           "choose one of --csv, --frames, --json and --tlm"},
          {{"-", "-"}, "standard input twice", "standard input (-) can be read only once"}});
    // Its options are single words after one dash, and its messages name the option first.
    rows("torven1-imgconv",
         {{{"-out", "png", "-resize", "a.bmp"}, "unknown option", "-resize: unknown option"},
          {{"-bo\x1B[31mgus", "-out", "png", "a.bmp"},
           "unknown option with a control character",
           "-bo\\x1B[31mgus: unknown option"},
          {{}, "nothing", "-out: no output format given"},
          {{"-out", "-D", "a.bmp"}, "-out without its value", "-out: a value is missing"},
          {{"-out", "png", "-colors", "999", "a.bmp"},
           "a value out of range",
           "-colors: \"999\" is not a whole number from 2 to 256"}});
    rows("torven1-samplegen",
         {{{"--bogus", "-o", "x.kss"}, "unknown option", "unknown option 'bogus'"},
          {{red, "-o", "x.kss"}, "unknown option with a control character", redShown},
          {{}, "no output", "-o FILE is required"},
          {{"--beacons", "many", "-o", "x.kss"},
           "a value that is no number",
           "--beacons needs a whole number, not 'many'"},
          {{"-o", "x.kss", "extra"},
           "an argument too many",
           "unexpected argument 'extra'; the log is named with -o"}});
    // Its help, Qt's own, names the program as it was started.
    rows("torven1-kissserver",
         {{{"--bogus", "a.kss"}, "unknown option", "unknown option 'bogus'"},
          {{red, "a.kss"}, "unknown option with a control character", redShown},
          {{}, "no log", "give one log"},
          {{"a.kss", "b.kss"}, "two logs", "give one log"},
          {{"a.kss", "--port"}, "--port without its value", "missing value after '--port'"},
          {{"--port", "0", "--rate", "x", "a.kss"},
           "two values out of range: the first is said",
           "--port takes a number from 1 to 65535"},
          {{"--listen", "nowhere", "a.kss"}, "no IP address", "--listen takes an IP address"}},
         "Usage: " + torven::testing::programPath("torven1-kissserver").toUtf8() + ' ');
#ifdef TORVEN_HAS_WINDOW
    // The window's program answers these before any window exists.
    rows("torven1", {{{"--bogus", "a.kss"}, "unknown option", "unknown option 'bogus'"},
                     {{red, "a.kss"}, "unknown option with a control character", redShown},
                     {{"a.kss", "-platform"},
                      "-platform without its value",
                      "missing value after '-platform'"}});
#endif
}

void TestProgramArguments::conventions()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(Expect, expect);
    QFETCH(QByteArray, text);
    const torven::testing::CliRun result = torven::testing::runProgram(program, arguments);
    switch (expect) {
    case Expect::Help:
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith(text), result.out.constData());
        QCOMPARE(result.err, QByteArray());
        break;
    case Expect::Version:
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, program.toLatin1() + ' ' + torven::kVersion + '\n');
        QCOMPARE(result.err, QByteArray());
        break;
    case Expect::UsageError: {
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QByteArray());
        // Exactly two lines: what is wrong, and where to look.
        const QByteArray name = program.toLatin1();
        QCOMPARE(result.err, name + ": " + text + "\nTry '" + name + " --help'.\n");
        break;
    }
    }
}

QTEST_GUILESS_MAIN(TestProgramArguments)
#include "tst_program_arguments.moc"
