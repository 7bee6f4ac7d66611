// SPDX-License-Identifier: GPL-3.0-or-later

// The command-line conventions every program of the project keeps: --help and --version print
// on standard output and exit 0; a usage error prints one line and a pointer to --help on
// standard error, nothing on standard output, and exits 2. One row per program and case: a new
// program adds its rows to conventions_data().

#include "CliProcess.h"

#include <torven/version.h>

#include <QTest>

namespace {

enum class Expect { Help, Version, UsageError };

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

    auto rows = [](const char *program, const QList<QPair<QStringList, const char *>> &usageErrors) {
        const QString name = QString::fromLatin1(program);
        QTest::addRow("%s --help", program) << name << QStringList{"--help"} << Expect::Help;
        QTest::addRow("%s -h", program) << name << QStringList{"-h"} << Expect::Help;
        QTest::addRow("%s --version", program) << name << QStringList{"--version"} << Expect::Version;
        for (const auto &[arguments, what] : usageErrors)
            QTest::addRow("%s: %s", program, what) << name << arguments << Expect::UsageError;
    };
    rows("torven1-decode", {{{"--bogus", "a.kss"}, "unknown option"},
                            {{}, "no log"},
                            {{"a.kss", "-o"}, "-o without its value"},
                            {{"--tlm", "two", "a.kss"}, "a value that is no number"},
                            {{"--csv", "--json", "a.kss"}, "two formats"},
                            {{"-", "-"}, "standard input twice"}});
    rows("torven1-imgconv", {{{"-out", "png", "-resize", "a.bmp"}, "unknown option"},
                             {{}, "nothing"},
                             {{"-out", "-D", "a.bmp"}, "-out without its value"},
                             {{"-out", "png", "-colors", "999", "a.bmp"}, "a value out of range"}});
    rows("torven1-samplegen", {{{"--bogus", "-o", "x.kss"}, "unknown option"},
                               {{}, "no output"},
                               {{"--beacons", "many", "-o", "x.kss"}, "a value that is no number"},
                               {{"-o", "x.kss", "extra"}, "an argument too many"}});
#ifdef TORVEN_HAS_WINDOW
    // The window's program answers these before any window exists.
    rows("torven1", {{{"--bogus", "a.kss"}, "unknown option"},
                     {{"a.kss", "-platform"}, "-platform without its value"}});
#endif
}

void TestProgramArguments::conventions()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(Expect, expect);
    const torven::testing::CliRun result = torven::testing::runProgram(program, arguments);
    switch (expect) {
    case Expect::Help:
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith("Usage: " + program.toLatin1() + ' '), result.out.constData());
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
        const QList<QByteArray> lines = result.err.split('\n');
        QCOMPARE(lines.size(), 3); // two lines, each ended
        QVERIFY2(lines[0].startsWith(program.toLatin1() + ": ") && lines[0].size() > program.size() + 2,
                 result.err.constData());
        QCOMPARE(lines[1], "Try '" + program.toLatin1() + " --help'.");
        break;
    }
    }
}

QTEST_GUILESS_MAIN(TestProgramArguments)
#include "tst_program_arguments.moc"
