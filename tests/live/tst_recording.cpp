// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveTestSupport.h"

#include "TestFiles.h"
#include "live/LiveFeed.h"
#include "live/Recording.h"

#include <QTemporaryDir>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QList<QByteArray> framesOf(const QByteArray &log)
{
    LogSession session;
    KissLogReader(session).readBytes(log);
    return sessionFrames(session);
}

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void continuesAnExistingLog_data();
    void continuesAnExistingLog();
    void cannotOpen_data();
    void cannotOpen();
    void framesWithoutMemoryStayInTheRecording();
    void deliveryIsRecordedBeforeItIsTakenIn();
};

void TestRecording::continuesAnExistingLog_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("existing");

    const QByteArray beacon = samplegen::beaconFrame({});
    QTest::newRow("no file yet") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("closed frames") << true << hex("C0 00 41 C0 C0 00 42 C0");
    QTest::newRow("last frame never closed") << true << hex("C0 00 41 C0 C0 00 42");
    QTest::newRow("unclosed beacon at the end") << true << samplegen::kissWrap(beacon).chopped(1);
    QTest::newRow("a lone FEND at the end") << true << hex("C0 00 41 C0 C0");
    QTest::newRow("a line end after the last frame") << true << hex("C0 00 41 C0 0D 0A");
    QTest::newRow("an open frame ending in FESC") << true << hex("C0 00 41 DB");
    QTest::newRow("no FEND at all") << true << hex("41 42 43");
}

void TestRecording::continuesAnExistingLog()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, existing);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.kss"));
    if (exists)
        QVERIFY(writeFile(path, existing));
    const QByteArray added = samplegen::kissWrap(hex("00 51")) +
                             samplegen::kissWrap(samplegen::beaconFrame({})) +
                             samplegen::kissWrap(hex("C0 DB"));

    {
        Recording recording;
        QString reason;
        QVERIFY2(recording.open(path, &reason), qPrintable(reason));
        QVERIFY(recording.append(added.first(5)));
        QVERIFY(recording.append(added.mid(5)));
        QVERIFY(!recording.hasFailed());
    }
    // What the file held reads back as it did, and every frame added reads back whole.
    QCOMPARE(framesOf(readAll(path)), framesOf(existing) + framesOf(added));
}

void TestRecording::cannotOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder" << "it is a folder";
    QTest::newRow("in a missing folder") << "missing/station.kss" << "No such file or directory";
}

void TestRecording::cannotOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    Recording recording;
    QString why;
    QVERIFY(!recording.open(dir.filePath(name), &why));
    QCOMPARE(why, reason);
    QVERIFY(!recording.isOpen());
    QVERIFY(!recording.append(hex("C0 00 C0")));
}

void TestRecording::framesWithoutMemoryStayInTheRecording()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.kss"));
    Recording recording;
    QVERIFY(recording.open(path, nullptr));

    // An intake that runs out of memory at its third frame and stays out.
    QList<QByteArray> taken;
    LiveFeed feed([&taken](std::span<const std::uint8_t> frame) {
        if (taken.size() >= 2)
            throw std::bad_alloc();
        taken << QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    });
    feed.setRecording(&recording);
    const QByteArray beacon = samplegen::beaconFrame({});
    const QByteArray bytes = samplegen::kissWrap(hex("00 51")) + samplegen::kissWrap(beacon) +
                             samplegen::kissWrap(beacon) + QByteArray(LiveFeed::kReadPadding, '\0');
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    feed.feed(p, p + bytes.size() - LiveFeed::kReadPadding, 1550059200000);

    QCOMPARE(feed.framesReceived(), 3);
    QCOMPARE(feed.beaconsReceived(), 2);
    QCOMPARE(feed.framesLeftOut(), 3); // the first beacon, the second and its arrival stamp
    QCOMPARE(taken.size(), 2);
    // Every frame reached the file, an arrival stamp before each beacon.
    const QList<QByteArray> recorded = framesOf(readAll(path));
    QCOMPARE(recorded.size(), 5);
    QCOMPARE(recorded[0], hex("00 51"));
    QVERIFY(isArrivalStamp(recorded[1]) && isArrivalStamp(recorded[3]));
    QCOMPARE(recorded[2], beacon);
    QCOMPARE(recorded[4], beacon);
}

void TestRecording::deliveryIsRecordedBeforeItIsTakenIn()
{
    // Taking a frame in may never come back (a reader of the output that went away, a blocked
    // output, a signal): by then the file holds every frame of the delivery, the last included.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.kss"));
    Recording recording;
    QVERIFY(recording.open(path, nullptr));
    const QByteArray beacon = samplegen::beaconFrame({});
    const QByteArray delivery = samplegen::kissWrap(hex("00 51")) + samplegen::kissWrap(beacon) +
                                samplegen::kissWrap(beacon);
    QList<qsizetype> recordedWhenTaken;
    LiveFeed feed([&](std::span<const std::uint8_t>) {
        recordedWhenTaken << framesOf(readAll(path)).size();
    });
    feed.setRecording(&recording);
    const QByteArray bytes = delivery + QByteArray(LiveFeed::kReadPadding, '\0');
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    feed.feed(p, p + delivery.size(), 1550059200000);

    QCOMPARE(recordedWhenTaken, (QList<qsizetype>{5, 5, 5, 5, 5}));
}

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
