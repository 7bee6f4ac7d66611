// SPDX-License-Identifier: GPL-3.0-or-later

// Where the program looks for conf.ini, where screenshots go by default, and where the user's
// settings live.

#include "TestFiles.h"
#include "config/Locations.h"
#include "config/Settings.h"
#include "config/UserSettings.h"

#include <torven/paths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace torven::config;
using namespace torven::testing;

namespace {

// What a place holds under the name conf.ini.
enum class Entry
{
    None,
    File,
    // A named pipe, which opening could leave waiting for a writer.
    Fifo,
    Folder,
    LinkToFile,
    // A symbolic link whose target is never created.
    DanglingLink,
};

// Makes `entry` at dir/conf.ini; a file says IMAGE_PATH=<marker>.
bool make(Entry entry, const QString &dir, const QString &marker)
{
    // The folder is made even for Entry::None, so "neither" still finds an existing program folder
    // and uses it for images.
    if (!QDir().mkpath(dir))
        return false;
    const QString path = dir + "/conf.ini";
    // Markers end in "/", so a file that is read sets imageDirectory to root/beside/ or
    // root/user/, which tells which file won.
    const QByteArray text = "IMAGE_PATH=" + marker.toUtf8() + "\n";
    switch (entry) {
    case Entry::None:
        return true;
    case Entry::File:
        return writeFile(path, text);
    case Entry::Fifo:
        // mkfifo returns 0 on success; 0600 lets only the owner read and write.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Entry::Folder:
        return QDir().mkdir(path);
    case Entry::LinkToFile:
        // The target holds the same marker, so reading through the link gives "beside".
        return writeFile(dir + "/elsewhere.ini", text) && QFile::link(dir + "/elsewhere.ini", path);
    case Entry::DanglingLink:
        return QFile::link(dir + "/missing.ini", path);
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

class TestLocations : public QObject
{
    Q_OBJECT

private slots:
    void confIniLookupOrder_data();
    void confIniLookupOrder();
    void defaultImageFolder_data();
    void defaultImageFolder();
    void installedTreeIsRecognised();
    void userFoldersUnderTheProgramsName();
};

// An entry beside the program that is not a regular file is reported as one problem, and the
// user's file is still tried. A dangling link counts as no file and raises nothing.
void TestLocations::confIniLookupOrder_data()
{
    QTest::addColumn<Entry>("besideProgram");
    QTest::addColumn<Entry>("userConfig");
    QTest::addColumn<QString>("read"); // the marker of the file read; empty: none
    QTest::addColumn<int>("problems");

    QTest::newRow("neither") << Entry::None << Entry::None << "" << 0;
    QTest::newRow("beside the program only") << Entry::File << Entry::None << "beside" << 0;
    QTest::newRow("user's only") << Entry::None << Entry::File << "user" << 0;
    // Portable use: a conf.ini beside the program wins.
    QTest::newRow("both") << Entry::File << Entry::File << "beside" << 0;
    QTest::newRow("link to a file beside") << Entry::LinkToFile << Entry::File << "beside" << 0;
    QTest::newRow("dangling link beside") << Entry::DanglingLink << Entry::File << "user" << 0;
    // Never opened: a FIFO without a writer would block the start for good.
    QTest::newRow("FIFO beside, user's file") << Entry::Fifo << Entry::File << "user" << 1;
    QTest::newRow("FIFO beside, nothing else") << Entry::Fifo << Entry::None << "" << 1;
    QTest::newRow("FIFO in the user's folder") << Entry::None << Entry::Fifo << "" << 1;
    QTest::newRow("folder beside") << Entry::Folder << Entry::File << "user" << 1;
}

void TestLocations::confIniLookupOrder()
{
    QFETCH(Entry, besideProgram);
    QFETCH(Entry, userConfig);
    QFETCH(QString, read);
    QFETCH(int, problems);

    QTemporaryDir root;
    Locations where;
    where.programDir = root.filePath("bin");
    where.userConfigDir = root.filePath("config/torven1");
    where.picturesDir = root.filePath("Pictures");
    QVERIFY(make(besideProgram, where.programDir, root.filePath("beside/")));
    QVERIFY(make(userConfig, where.userConfigDir, root.filePath("user/")));

    const SettingsResult result = readSettings(where);
    if (read.isEmpty()) {
        QVERIFY(result.confIniRead.isEmpty());
        // Nothing was read and `installed` is left at its default, so the program folder holds the
        // images.
        QCOMPARE(result.settings.imageDirectory, where.programDir + "/");
    } else {
        // root.filePath(read + "/") equals the marker written by make(), which is the path the
        // file named.
        QCOMPARE(result.settings.imageDirectory, root.filePath(read + "/"));
        QCOMPARE(result.confIniRead,
                 (read == "beside" ? where.programDir : where.userConfigDir) + "/conf.ini");
    }
    QCOMPARE(result.problems.size(), problems);
    // Every problem must be CannotRead, with a detail ending in one of two reasons. A FIFO and a
    // folder are both accepted under either reason.
    for (const ConfProblem &p : result.problems) {
        QCOMPARE(p.kind, ConfProblem::Kind::CannotRead);
        QVERIFY2(p.detail.endsWith("conf.ini: not a regular file") ||
                     p.detail.endsWith("conf.ini: it is a folder"),
                 qPrintable(p.detail));
    }
}

void TestLocations::defaultImageFolder_data()
{
    QTest::addColumn<QString>("programDir"); // below the temporary root
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QByteArray>("confIni");
    QTest::addColumn<QString>("expected"); // below the root; "Pictures/…" is made on first use

    // Not installed with an existing program folder: images go beside the program; installed or
    // missing, they go under Pictures/TORVEN-1/ unless conf.ini names a folder.
    QTest::newRow("portable folder") << "portable" << false << QByteArray() << "portable/";
    QTest::newRow("installed tree") << "usr/bin" << true << QByteArray() << "Pictures/TORVEN-1/";
    QTest::newRow("program folder gone") << "gone" << false << QByteArray() << "Pictures/TORVEN-1/";
    QTest::newRow("conf.ini names the folder")
        << "usr/bin" << true << QByteArray("IMAGE_PATH=/srv/shots/") << "/srv/shots/";
    QTest::newRow("conf.ini sets only the button")
        << "usr/bin" << true << QByteArray("SCREENSHOT=YES") << "Pictures/TORVEN-1/";
}

void TestLocations::defaultImageFolder()
{
    QFETCH(QString, programDir);
    QFETCH(bool, installed);
    QFETCH(QByteArray, confIni);
    QFETCH(QString, expected);

    QTemporaryDir root;
    Locations where;
    where.programDir = root.filePath(programDir);
    where.userConfigDir = root.filePath("config/torven1");
    where.picturesDir = root.filePath("Pictures");
    where.installed = installed;
    if (programDir != "gone")
        QVERIFY(QDir().mkpath(where.programDir));
    if (!confIni.isEmpty()) {
        QVERIFY(QDir().mkpath(where.userConfigDir));
        QVERIFY(writeFile(where.userConfigDir + "/conf.ini", confIni));
    }

    const Settings s = readSettings(where).settings;
    // An expected value starting with "/" comes from conf.ini and is compared as written; any
    // other is relative to the temporary root.
    QCOMPARE(s.imageDirectory, expected.startsWith('/') ? expected : root.filePath(expected));
    // The folder is marked to be made only for the Pictures fallback, never for the program folder
    // or a path from conf.ini.
    QCOMPARE(s.createImageDirectory, expected.startsWith("Pictures/"));
    // Nothing is made before the first screenshot.
    QVERIFY(!QFileInfo::exists(where.picturesDir));
}

void TestLocations::installedTreeIsRecognised()
{
    QTemporaryDir root;
    const QString bin = root.filePath("usr/bin");
    QVERIFY(QDir().mkpath(bin));
    // The tree counts as installed only once ../libexec/torven1 exists beside bin, while
    // installedHelperDir gives that path either way.
    QVERIFY(!isInstalledTree(bin));
    QCOMPARE(installedHelperDir(bin), root.filePath("usr/libexec/torven1"));
    QCOMPARE(QString::fromLatin1(torven::kHelperDirFromProgramDir), "../libexec/torven1");
    QVERIFY(QDir().mkpath(root.filePath("usr/libexec/torven1")));
    QVERIFY(isInstalledTree(bin));
}

void TestLocations::userFoldersUnderTheProgramsName()
{
    QTemporaryDir home;
    // The variable stays set for the rest of the process, so userConfigDir() and UserSettings
    // below both resolve under this temporary home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    // Whatever names were set before, the program's own give exactly $XDG_CONFIG_HOME/torven1.
    QCoreApplication::setOrganizationName(QStringLiteral("Some Org"));
    applyApplicationIdentity();
    QCOMPARE(userConfigDir(), home.filePath("torven1"));
    QCOMPARE(Locations::forProgram(home.path()).userConfigDir, home.filePath("torven1"));
    // The program folder comes first and the user's folder second, the order confIniLookupOrder
    // relies on.
    QCOMPARE(confIniCandidates(Locations::forProgram("/opt/t1/bin")),
             (QStringList{"/opt/t1/bin/conf.ini", home.filePath("torven1/conf.ini")}));

    // The remembered settings sit beside it, named by the application id.
    UserSettings user;
    QCOMPARE(user.fileName(), home.filePath("torven1/org.torven1.Decoder.conf"));
    user.setLastFolder(QStringLiteral("/srv/logs"));
    user.sync();
    QVERIFY(QFileInfo::exists(home.filePath("torven1/org.torven1.Decoder.conf")));
    // Storing the remembered settings writes only their own file and leaves no conf.ini behind.
    QVERIFY(!QFileInfo::exists(home.filePath("torven1/conf.ini")));
}

QTEST_GUILESS_MAIN(TestLocations)
#include "tst_locations.moc"
