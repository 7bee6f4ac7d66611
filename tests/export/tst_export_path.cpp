// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/ExportPath.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace torven;

// Checks how target, screenshot and PNG paths are derived from a log path, and how isInputPath
// recognises one file reached under different paths.
class TestExportPath : public QObject
{
    Q_OBJECT

private slots:
    void exportPathCutsTheFileNameOnly_data();
    void exportPathCutsTheFileNameOnly();
    void screenshotPathReplacesKssInTheNameOnly_data();
    void screenshotPathReplacesKssInTheNameOnly();
    void pngPathIsWhatTheConverterWrites_data();
    void pngPathIsWhatTheConverterWrites();
    void inputPathsAreFoundUnderOtherSpellings();
};

void TestExportPath::exportPathCutsTheFileNameOnly_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/logs/pass1.kss"
                           << ".csv"
                           << "/logs/pass1.csv";
    // Only the first dot of the file name counts: pass1.a.kss becomes pass1.csv.
    QTest::newRow("two dots in the name") << "/logs/pass1.a.kss"
                                          << ".csv"
                                          << "/logs/pass1.csv";
    // Dots in folder names are never taken as the start of an extension.
    QTest::newRow("dot in the folder") << "/logs.2019/pass1.kss"
                                       << ".csv"
                                       << "/logs.2019/pass1.csv";
    QTest::newRow("dots in folders, none in the name") << "/data.v2/logs.2019/pass1"
                                                       << ".tlm"
                                                       << "/data.v2/logs.2019/pass1.tlm";
    QTest::newRow("no folder") << "pass1.kss"
                               << ".tlm"
                               << "pass1.tlm";
    QTest::newRow("capitals") << "/logs/PASS1.KSS"
                              << ".tlm"
                              << "/logs/PASS1.tlm";
    // A log whose name already matches the target yields the log's own path; a test in
    // tst_export_commands relies on this.
    QTest::newRow("log named like the target") << "/logs/pass1.csv"
                                               << ".csv"
                                               << "/logs/pass1.csv";
    // Leading dots belong to the name, so .pass1.kss and ..pass1.kss keep them and lose only .kss.
    QTest::newRow("hidden log") << "/logs/.pass1.kss"
                                << ".csv"
                                << "/logs/.pass1.csv";
    QTest::newRow("hidden log, two leading dots") << "/logs/..pass1.kss"
                                                  << ".csv"
                                                  << "/logs/..pass1.csv";
    // In .kss the dot is a leading dot, so there is no extension to cut and .tlm is appended.
    QTest::newRow("hidden log without extension") << "/logs.2019/.kss"
                                                  << ".tlm"
                                                  << "/logs.2019/.kss.tlm";
    // An empty log path gives an empty target.
    QTest::newRow("no log") << ""
                            << ".csv"
                            << "";
}

void TestExportPath::exportPathCutsTheFileNameOnly()
{
    QFETCH(QString, log);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(exportPath(log, extension), expected);
}

void TestExportPath::screenshotPathReplacesKssInTheNameOnly_data()
{
    QTest::addColumn<QString>("imageDirectory");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/shots/"
                           << "/logs/pass1.kss"
                           << "/shots/pass1.bmp";
    // Every lowercase "kss" in the file name is replaced, not only the extension.
    QTest::newRow("kss twice") << "/shots/"
                               << "/logs/kss_pass1.kss"
                               << "/shots/bmp_pass1.bmp";
    // "kss" in folder names is left alone, and the folder is replaced by the image directory.
    QTest::newRow("kss in folders stays") << "/kss.shots/"
                                          << "/logs.kss/pass1.kss"
                                          << "/kss.shots/pass1.bmp";
    // The match is case-sensitive: "KSS" stays and ".bmp" is appended.
    QTest::newRow("KSS in capitals") << "/shots/"
                                     << "/logs/PASS1.KSS"
                                     << "/shots/PASS1.KSS.bmp";
    QTest::newRow("no extension") << "/shots/"
                                  << "/logs.2019/pass1"
                                  << "/shots/pass1.bmp";
    QTest::newRow("other extension") << "/shots/"
                                     << "/logs/pass1.log"
                                     << "/shots/pass1.log.bmp";
    QTest::newRow("log named .bmp") << "/shots/"
                                    << "/logs/pass1.bmp"
                                    << "/shots/pass1.bmp";
    // The directory is joined by plain concatenation, so "/shots" and "pass1.bmp" run together as
    // "/shotspass1.bmp".
    QTest::newRow("prefix without separator") << "/shots"
                                              << "/logs/pass1.kss"
                                              << "/shotspass1.bmp";
    QTest::newRow("empty directory") << ""
                                     << "/logs/pass1.kss"
                                     << "pass1.bmp";
}

void TestExportPath::screenshotPathReplacesKssInTheNameOnly()
{
    QFETCH(QString, imageDirectory);
    QFETCH(QString, log);
    QFETCH(QString, expected);
    QCOMPARE(screenshotPath(imageDirectory, log), expected);
}

void TestExportPath::pngPathIsWhatTheConverterWrites_data()
{
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/shots/pass1.bmp"
                           << "/shots/pass1.png";
    // Only the extension changes: the converter keeps the name and the folder.
    QTest::newRow("bmp elsewhere") << "/bmp/bmp_pass1.bmp"
                                   << "/bmp/bmp_pass1.png";
}

void TestExportPath::pngPathIsWhatTheConverterWrites()
{
    QFETCH(QString, bmp);
    QFETCH(QString, expected);
    QCOMPARE(pngPath(bmp), expected);
}

void TestExportPath::inputPathsAreFoundUnderOtherSpellings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("pass1.csv"));
    // An empty file is enough; only its identity matters, not its content.
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    QVERIFY(QFile::link(log, link));

    const QStringList inputs{dir.filePath(QStringLiteral("other.kss")), log};
    QVERIFY(isInputPath(log, inputs));
    // The sub folder does not exist, yet the path still matches because "sub/.." drops out of it.
    QVERIFY(isInputPath(dir.filePath(QStringLiteral("sub/../pass1.csv")), inputs));
    QVERIFY(isInputPath(link, inputs));
    // Symbolic links match in both directions: as the path asked about and as an entry of the
    // inputs.
    QVERIFY(isInputPath(log, {link}));
    // A hard link is the same file under another name.
    const QString hardLink = dir.filePath(QStringLiteral("hard.csv"));
    // QFile::link makes a symbolic link, so POSIX link() is called to make a hard link; it returns
    // 0 on success.
    QCOMPARE(::link(QFile::encodeName(log).constData(), QFile::encodeName(hardLink).constData()),
             0);
    QVERIFY(isInputPath(hardLink, inputs));
    QVERIFY(isInputPath(log, {hardLink}));
    // So is the file reached through a linked folder.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("folder"))));
    QVERIFY(isInputPath(dir.filePath(QStringLiteral("folder/pass1.csv")), inputs));
    // A copy is not.
    QVERIFY(QFile::copy(log, dir.filePath(QStringLiteral("copy.csv"))));
    // A copy has the same bytes but is a different file, so it does not count.
    QVERIFY(!isInputPath(dir.filePath(QStringLiteral("copy.csv")), inputs));
    QVERIFY(!isInputPath(dir.filePath(QStringLiteral("pass1.tlm")), inputs));
    // With no inputs at all, nothing is an input.
    QVERIFY(!isInputPath(log, {}));
    // A log that vanished since the batch still counts by its name.
    QVERIFY(isInputPath(dir.filePath(QStringLiteral("other.kss")), inputs));
}

QTEST_GUILESS_MAIN(TestExportPath)
#include "tst_export_path.moc"
