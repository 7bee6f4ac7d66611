// SPDX-License-Identifier: GPL-3.0-or-later

// What the program remembers between runs, read back from a settings file the user (or anything
// else) may have edited: whatever the file says, the start stays quick and every value read is
// one the program can use.

#include "TestFiles.h"
#include "config/UserSettings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace torven::config;
using namespace torven::testing;

// Writes hand-made settings files into temporary folders and checks that UserSettings reads back
// only usable values, with defaults where a value cannot be used.
class TestUserSettings : public QObject
{
    Q_OBJECT

private slots:
    void recentBatchesFromAnEditedFile_data();
    void recentBatchesFromAnEditedFile();
    void liveServerFromAnEditedFile_data();
    void liveServerFromAnEditedFile();
    void writtenBatchesReadBack();
};

namespace {

// [recentBatches] with the given size line and entries 1..entries, entry i holding /logs/i.kss.
QByteArray recentSection(const QByteArray &sizeLine, int entries)
{
    // Entries follow QSettings' array layout, "index\key" counted from 1, with a size key that
    // names the entry count.
    QByteArray text = "[recentBatches]\n";
    for (int i = 1; i <= entries; ++i)
        text += QByteArray::number(i) + "\\logs=/logs/" + QByteArray::number(i) + ".kss\n";
    return text + sizeLine + "\n";
}

// One batch of one file per entry, matching what recentSection writes for the same count.
QList<QStringList> firstBatches(int n)
{
    QList<QStringList> out;
    for (int i = 1; i <= n; ++i)
        out << QStringList{QStringLiteral("/logs/%1.kss").arg(i)};
    return out;
}

} // namespace

void TestUserSettings::recentBatchesFromAnEditedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QStringList>>("batches");

    QTest::newRow("three, as written") << recentSection("size=3", 3) << firstBatches(3);
    // A size no list reaches: the first eight entries that exist, at once.
    QTest::newRow("size 2147483647") << recentSection("size=2147483647", 3) << firstBatches(3);
    // 2147483647 still yields the three entries, but 4294967296 yields none.
    QTest::newRow("size 4294967296") << recentSection("size=4294967296", 3) << QList<QStringList>{};
    QTest::newRow("twenty entries: the first eight")
        << recentSection("size=20", 20) << firstBatches(8);
    QTest::newRow("negative size") << recentSection("size=-1", 3) << QList<QStringList>{};
    QTest::newRow("size not a number") << recentSection("size=many", 3) << QList<QStringList>{};
    QTest::newRow("no section") << QByteArray("[other]\nx=1\n") << QList<QStringList>{};
    // Entry 2 has no logs key and is dropped; entry 3 is still read, so a gap does not end the
    // list.
    QTest::newRow("an entry without logs is left out")
        << QByteArray("[recentBatches]\n1\\logs=/a.kss\n2\\other=x\n3\\logs=/c.kss\nsize=3\n")
        << QList<QStringList>{{"/a.kss"}, {"/c.kss"}};
}

void TestUserSettings::recentBatchesFromAnEditedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QStringList>, batches);
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.conf");
    QVERIFY(writeFile(file, text));
    QCOMPARE(UserSettings(file).recentBatches(), batches);
}

void TestUserSettings::liveServerFromAnEditedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("as written") << QByteArray("[liveServer]\nhost=example.org\nport=52001\n")
                                << "example.org" << 52001;
    QTest::newRow("nothing yet") << QByteArray() << "127.0.0.1" << 8001;
    QTest::newRow("port 0") << QByteArray("[liveServer]\nport=0\n") << "127.0.0.1" << 8001;
    QTest::newRow("port 65536") << QByteArray("[liveServer]\nport=65536\n") << "127.0.0.1" << 8001;
    QTest::newRow("port -1") << QByteArray("[liveServer]\nport=-1\n") << "127.0.0.1" << 8001;
    QTest::newRow("port not a number")
        << QByteArray("[liveServer]\nport=http\n") << "127.0.0.1" << 8001;
    // The quotes keep the spaces in the value; the blank host falls back while port 1 is kept, so
    // each value is checked on its own.
    QTest::newRow("blank host") << QByteArray("[liveServer]\nhost=\"  \"\nport=1\n") << "127.0.0.1"
                                << 1;
}

void TestUserSettings::liveServerFromAnEditedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.conf");
    QVERIFY(writeFile(file, text));
    const UserSettings settings(file);
    QCOMPARE(settings.liveHost(), host);
    QCOMPARE(int(settings.livePort()), port);
}

void TestUserSettings::writtenBatchesReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.conf");
    // Spaces, commas, = and ; in paths, and batches holding more than one file, must all survive a
    // write and a read.
    const QList<QStringList> batches{{"/a b/one.kss", "/a b/two.kss"}, {"/x,y=z;.kss"}};
    {
        UserSettings settings(file);
        settings.setRecentBatches(batches);
        settings.sync();
    }
    QCOMPARE(UserSettings(file).recentBatches(), batches);
}

QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
