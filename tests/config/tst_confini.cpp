// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestFiles.h"
#include "config/ConfIni.h"
#include "config/Settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace torven::config;

using namespace torven::testing;

namespace {

// A program folder of its own, with no user configuration folder to fall back on.
Locations beside(const QString &programDir)
{
    Locations where;
    where.programDir = programDir;
    return where;
}

// Unset keys: -1 (no change), 0 hidden, 1 shown.
int screenshotState(const ConfIni &ini)
{
    // Folding the optional flag into one int lets each data row state all three outcomes in a
    // single column.
    return ini.screenshotButton ? int(*ini.screenshotButton) : -1;
}

} // namespace

// Tests the parser on raw bytes and readSettings on real files in temporary folders, so each rule
// about keys, values, line ends and unreadable files is checked both alone and as the program
// meets it.
class TestConfIni : public QObject
{
    Q_OBJECT

private slots:
    void lineRules_data();
    void lineRules();
    void problemsSayWhereAndWhat();
    void oversizedFileIsReadUpToTheLimit();
    void defaultsWithoutFile();
    void fileSettingsOverDefaults();
    void unreadableOrBinaryFileNeverFails_data();
    void unreadableOrBinaryFileNeverFails();
};

void TestConfIni::lineRules_data()
{
    QTest::addColumn<QByteArray>("file");
    // A QVariant is used so that "not set" (invalid) stays distinct from an empty path, as in the
    // "empty value" row, which expects "".
    QTest::addColumn<QVariant>("imagePath"); // invalid: not set
    QTest::addColumn<int>("screenshot");     // -1 not set, 0 hidden, 1 shown

    const QVariant unset;
    QTest::newRow("empty file") << QByteArray() << unset << -1;
    QTest::newRow("spaces around =")
        << QByteArray("IMAGE_PATH = /srv/shots/\r\n") << QVariant("/srv/shots/") << -1;
    QTest::newRow("no spaces") << QByteArray("IMAGE_PATH=/srv/shots/") << QVariant("/srv/shots/")
                               << -1;
    // Keys match in any case; the path keeps its own, since Linux paths are case-sensitive.
    QTest::newRow("lower-case key, mixed-case path")
        << QByteArray("image_path=/Srv/Shots/\r\n") << QVariant("/Srv/Shots/") << -1;
    QTest::newRow("no final separator")
        << QByteArray("IMAGE_PATH=/srv/shots") << QVariant("/srv/shots") << -1;
    QTest::newRow("value holds =") << QByteArray("IMAGE_PATH=/a=b/") << QVariant("/a=b/") << -1;
    QTest::newRow("empty value") << QByteArray("IMAGE_PATH=\r\n") << QVariant("") << -1;
    QTest::newRow("last occurrence wins")
        << QByteArray("IMAGE_PATH=/one/\r\nIMAGE_PATH=/two/\r\n") << QVariant("/two/") << -1;
    // Only spaces are trimmed: "\t/x/ " keeps its leading tab and loses its trailing space, giving
    // "\t/x/".
    QTest::newRow("tab is no space")
        << QByteArray("IMAGE_PATH=\t/x/ \r\n") << QVariant("\t/x/") << -1;
    QTest::newRow("line without =") << QByteArray("IMAGE_PATH\r\n") << unset << -1;
    QTest::newRow("comment") << QByteArray("#IMAGE_PATH=/x/\r\n") << unset << -1;
    // The line does not start with #, so it is read as the key " #SCREENSHOT" trimmed to an
    // unknown key, and nothing is set.
    QTest::newRow("space then # is no comment") << QByteArray(" #SCREENSHOT=NO\r\n") << unset << -1;
    QTest::newRow("unknown key") << QByteArray("SCREENSHOTS=NO\r\n") << unset << -1;

    QTest::newRow("SCREENSHOT=yes") << QByteArray("SCREENSHOT=yes") << unset << 1;
    QTest::newRow("SCREENSHOT = Yes") << QByteArray("SCREENSHOT = Yes\r\n") << unset << 1;
    QTest::newRow("SCREENSHOT=no") << QByteArray("SCREENSHOT=no") << unset << 0;
    // Only "yes" in any case shows the button; every other value, including "1", an empty value
    // and "YES" followed by a tab, hides it.
    QTest::newRow("SCREENSHOT=1") << QByteArray("SCREENSHOT=1") << unset << 0;
    QTest::newRow("SCREENSHOT empty") << QByteArray("SCREENSHOT=") << unset << 0;
    QTest::newRow("SCREENSHOT=YES with a tab") << QByteArray("SCREENSHOT=YES\t") << unset << 0;

    // Line ends: CR LF, a lone CR, a lone LF; an empty line between them changes nothing.
    QTest::newRow("lone CR") << QByteArray("IMAGE_PATH=/a/\rSCREENSHOT=NO") << QVariant("/a/") << 0;
    QTest::newRow("lone LF") << QByteArray("IMAGE_PATH=/a/\nSCREENSHOT=NO\n") << QVariant("/a/")
                             << 0;
    // LF then CR is read as two line ends with an empty line between them, not as one reversed CR
    // LF.
    QTest::newRow("LF CR is two ends")
        << QByteArray("IMAGE_PATH=/a/\n\rSCREENSHOT=NO") << QVariant("/a/") << 0;
    QTest::newRow("mixed ends with blank lines")
        << QByteArray("\r\n\nIMAGE_PATH=/a/\r\r\nSCREENSHOT=YES\r\n\r\n") << QVariant("/a/") << 1;
    QTest::newRow("UTF-8 path") << QByteArray("IMAGE_PATH=/home/jörg/bilder/")
                                << QVariant(QStringLiteral("/home/jörg/bilder/")) << -1;
    // The UTF-8 byte-order mark is skipped, so the first key on the first line is still
    // recognised.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFSCREENSHOT=NO\r\n") << unset << 0;
}

void TestConfIni::lineRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QVariant, imagePath);
    QFETCH(int, screenshot);

    const ConfIni ini = parseConfIni(file);
    // Presence is compared first, so a row expecting no path fails if the parser returns an empty
    // one, and the other way round.
    QCOMPARE(ini.imagePath.has_value(), imagePath.isValid());
    if (imagePath.isValid())
        QCOMPARE(*ini.imagePath, imagePath.toString());
    QCOMPARE(screenshotState(ini), screenshot);
}

void TestConfIni::problemsSayWhereAndWhat()
{
    const ConfIni ini = parseConfIni("# settings\r\nIMAGE_PATH\r\n\r\ncolour = red\r\n"
                                     "SCREENSHOT=NO\r\n");
    const QList<ConfProblem> expected{
        {ConfProblem::Kind::NoEquals, 2, QStringLiteral("IMAGE_PATH")},
        {ConfProblem::Kind::UnknownKey, 4, QStringLiteral("COLOUR")},
    };
    QCOMPARE(ini.problems, expected);
    QCOMPARE(screenshotState(ini), 0);
}

void TestConfIni::oversizedFileIsReadUpToTheLimit()
{
    // A key early in the file counts; one past the limit, and the line cut by it, do not.
    QByteArray file("SCREENSHOT=NO\r\n");
    const QByteArray filler = QByteArray(70, 'x') + "\r\n";
    // Whole 72-byte filler lines are added only while the file stays short of kMaxConfBytes - 10.
    while (file.size() + filler.size() < kMaxConfBytes - 10)
        file += filler;
    // The gap left is filled with 'y' bytes, two fewer than the gap, so that the CR LF ends the
    // file at exactly kMaxConfBytes - 10.
    file += QByteArray(kMaxConfBytes - 10 - file.size() - 2, 'y') + "\r\n";
    QCOMPARE(file.size(), kMaxConfBytes - 10);
    // This line is 25 bytes and starts 10 bytes before the limit, so it crosses it; the expected
    // result is no path at all, not a shortened one.
    file += "IMAGE_PATH=/cut/in/two/\r\n"; // straddles the limit
    file += "SCREENSHOT=YES\r\n";
    const ConfIni ini = parseConfIni(file);
    QCOMPARE(screenshotState(ini), 0);
    QVERIFY(!ini.imagePath.has_value());
    QVERIFY(!ini.problems.isEmpty());
    // TooLarge comes last, after any problem found in the part that was read.
    QCOMPARE(ini.problems.last().kind, ConfProblem::Kind::TooLarge);
}

void TestConfIni::defaultsWithoutFile()
{
    QTemporaryDir dir;
    const SettingsResult read = readSettings(beside(dir.path()));
    // With no conf.ini and a program that is not installed, screenshots go to the program folder,
    // in native separators plus a final "/".
    QCOMPARE(read.settings.imageDirectory, QDir::toNativeSeparators(dir.path()) + "/");
    QVERIFY(read.settings.screenshotButtonVisible);
    QVERIFY(read.problems.isEmpty());
    // With no user configuration folder, the program folder is the only place searched.
    QCOMPARE(confIniCandidates(beside(dir.path())), QStringList{dir.path() + "/conf.ini"});
    // The root folder gets no second separator.
    Locations rootPictures;
    rootPictures.installed = true;
    rootPictures.picturesDir = QStringLiteral("/");
    // Joining "/" and "TORVEN-1/" gives "/TORVEN-1/", not "//TORVEN-1/".
    QCOMPARE(defaultSettings(rootPictures).imageDirectory, QStringLiteral("/TORVEN-1/"));
}

void TestConfIni::fileSettingsOverDefaults()
{
    QTemporaryDir dir;
    // Lower-case keys, spaces around = and lone LF line ends are all accepted here, as they are in
    // lineRules.
    QVERIFY(writeFile(dir.filePath("conf.ini"), "image_path = /Shots/\nscreenshot=no\n"));
    const SettingsResult read = readSettings(beside(dir.path()));
    QCOMPARE(read.settings.imageDirectory, QStringLiteral("/Shots/"));
    QVERIFY(!read.settings.screenshotButtonVisible);

    // A file that sets only one key keeps the default of the other.
    QVERIFY(writeFile(dir.filePath("conf.ini"), "SCREENSHOT=NO"));
    // The path falls back to the program folder, so nothing from the earlier file lingers.
    QCOMPARE(readSettings(beside(dir.path())).settings.imageDirectory, dir.path() + "/");
}

void TestConfIni::unreadableOrBinaryFileNeverFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder named conf.ini") << "folder";
    QTest::newRow("random bytes") << "binary";
    QTest::newRow("ten megabytes of zeros") << "huge";
}

void TestConfIni::unreadableOrBinaryFileNeverFails()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("conf.ini");
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("conf.ini"));
    } else if (kind == "binary") {
        QByteArray bytes(4096, Qt::Uninitialized);
        // A fixed seed makes the "random" file the same bytes on every run.
        QRandomGenerator gen(11);
        for (char &c : bytes)
            c = static_cast<char>(gen.bounded(256));
        QVERIFY(writeFile(path, bytes));
    } else {
        QVERIFY(writeFile(path, QByteArray(10 * 1024 * 1024, '\0')));
    }
    const SettingsResult read = readSettings(beside(dir.path()));
    QCOMPARE(read.settings.imageDirectory, dir.path() + "/");
    QVERIFY(read.settings.screenshotButtonVisible);
    // Only the folder case checks problems: exactly one CannotRead. For the binary and huge files,
    // falling back to the defaults is all that is required.
    if (kind == "folder") {
        QCOMPARE(read.problems.size(), 1);
        QCOMPARE(read.problems.first().kind, ConfProblem::Kind::CannotRead);
    }
}

QTEST_GUILESS_MAIN(TestConfIni)
#include "tst_confini.moc"
