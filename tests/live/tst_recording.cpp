// SPDX-License-Identifier: GPL-3.0-or-later

#include "LiveTestSupport.h"

#include "TestFiles.h"
#include "live/LiveFeed.h"
#include "live/Recording.h"

#include <cstring>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace torven;
using namespace torven::testing;

namespace {

// Spaces in the text are skipped by QByteArray::fromHex, so "C0 00 41 C0" gives four bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Decodes a byte stream with KissLogReader into a fresh LogSession and returns its frames. The
// tests can then compare a file with what was written by the frames both decode to, not byte for
// byte. An unclosed or escaped frame then counts as the reader sees it.
QList<QByteArray> framesOf(const QByteArray &log)
{
    LogSession session;
    KissLogReader(session).readBytes(log);
    return sessionFrames(session);
}

} // namespace

// Covers Recording on its own: continuing a log already on disk, refusing paths it cannot use, and
// reacting when its file name changes under it. It also covers its use by LiveFeed, where the file
// must already hold a whole delivery while the intake takes it in.
class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void continuesAnExistingLog_data();
    void continuesAnExistingLog();
    void cannotOpen_data();
    void cannotOpen();
    void followsItsName_data();
    void followsItsName();
    void framesWithoutMemoryStayInTheRecording();
    void deliveryIsRecordedBeforeItIsTakenIn();
};

// Each row gives the state of the file before recording starts. If "exists" is false, no file is
// written at all. The other rows cover an empty file, closed frames, a last frame left open, a
// trailing lone FEND, a line end after the last frame, and an open frame ending right after a
// FESC.
void TestRecording::continuesAnExistingLog_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("existing");

    // The beacon is built with default fields. chopped(1) drops the last byte of its wrapped form,
    // so the file ends inside a beacon.
    const QByteArray beacon = samplegen::beaconFrame({});
    QTest::newRow("no file yet") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("closed frames") << true << hex("C0 00 41 C0 C0 00 42 C0");
    QTest::newRow("last frame never closed") << true << hex("C0 00 41 C0 C0 00 42");
    QTest::newRow("unclosed beacon at the end") << true << samplegen::kissWrap(beacon).chopped(1);
    QTest::newRow("a lone FEND at the end") << true << hex("C0 00 41 C0 C0");
    QTest::newRow("a line end after the last frame") << true << hex("C0 00 41 C0 0D 0A");
    QTest::newRow("an open frame ending in FESC") << true << hex("C0 00 41 DB");
}

// The expected file is worked out by decoding, not written out. The existing content's frames come
// first, then the three added frames. So the recording must not let its first bytes run into a
// frame the file left open.
void TestRecording::continuesAnExistingLog()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, existing);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("station.kss"));
    if (exists)
        QVERIFY(writeFile(path, existing));
    // The last added frame's body holds the FEND and FESC byte values, so the appended stream also
    // carries escaped bytes.
    const QByteArray added = samplegen::kissWrap(hex("00 51")) +
                             samplegen::kissWrap(samplegen::beaconFrame({})) +
                             samplegen::kissWrap(hex("C0 DB"));

    {
        // The Recording lives in its own block, so it is destroyed before the file is read back
        // below.
        Recording recording;
        QString reason;
        QVERIFY2(recording.open(path, &reason), qPrintable(reason));
        // The added stream is cut after five bytes and given in two appends. The cut falls inside
        // the stream, so the second append must carry on where the first stopped, as if both were
        // one write.
        QVERIFY(recording.append(added.first(5)));
        QVERIFY(recording.append(added.mid(5)));
        // Both appends reported success, and the recording must not have marked itself failed
        // either.
        QVERIFY(!recording.hasFailed());
    }
    // What the file held reads back as it did, and every frame added reads back whole.
    QCOMPARE(framesOf(readAll(path)), framesOf(existing) + framesOf(added));
}

// Each row names an entry in the test folder, or an absolute path taken as it is, and the exact
// reason text that open must give. The rows cover the kinds of entry open refuses: a folder, a
// name in a missing folder, non-regular files, and regular files whose content is not a KISS log.
void TestRecording::cannotOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder"
                              << "it is a folder";
    QTest::newRow("in a missing folder") << "missing/station.kss"
                                         << "No such file or directory";
    // Nothing reads the FIFO: an open that waited for a reader would never come back.
    QTest::newRow("a FIFO") << "fifo"
                            << "not a regular file";
    QTest::newRow("a link to a FIFO") << "link-to-fifo"
                                      << "not a regular file";
    QTest::newRow("a socket") << "socket"
                              << "not a regular file";
    // /dev/null is absolute, so cannotOpen uses it without joining it to the test folder.
    QTest::newRow("a device") << "/dev/null"
                              << "not a regular file";
    QTest::newRow("a CSV") << "report.csv"
                           << "it is not a KISS log";
    QTest::newRow("no FEND at all") << "abc.kss"
                                    << "it is not a KISS log";
    QTest::newRow("frames after a line end") << "crlf.kss"
                                             << "it is not a KISS log";
}

// Every kind of entry is created for each row, then only the row's one is opened. The test checks
// that open fails with the stated reason, leaves the Recording closed, and makes a later append
// fail. A refused regular file must keep its bytes unchanged.
void TestRecording::cannotOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    // The FIFO is created with owner read and write only. No reader is ever attached, which is why
    // the rows expect open to refuse it instead of blocking.
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("fifo")),
                        dir.filePath(QStringLiteral("link-to-fifo"))));
    // Binding a Unix stream socket to a path puts a socket entry into the folder. It is never
    // listened on or connected to, since only its file type matters here.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(dir.filePath(QStringLiteral("socket")));
    // The address was zero-filled. With the path strictly shorter than sun_path, the copy leaves
    // the terminating zero in place.
    QVERIFY(std::size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    // This CSV text has no FEND byte anywhere, so it is refused for its content, as is "abc.kss".
    const QByteArray csv = "time;OBC Mode;\r\n2019-02-13 12:00:00;NORM;\r\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("report.csv")), csv));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("abc.kss")), hex("41 42 43")));
    // A line end before the first frame is refused. In continuesAnExistingLog, a line end after
    // the last frame is accepted.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("crlf.kss")), "\r\n" + hex("C0 00 41 C0")));
    const QString path = QDir::isAbsolutePath(name) ? name : dir.filePath(name);
    // QFileInfo::isFile follows links. The link to the FIFO therefore counts as not regular too,
    // and is never read.
    const bool regular = QFileInfo(path).isFile(); // the test itself must not wait on the FIFO
    const QByteArray before = regular ? readAll(path) : QByteArray();

    Recording recording;
    QString why;
    QVERIFY(!recording.open(path, &why));
    ::close(listener);
    QCOMPARE(why, reason);
    QVERIFY(!recording.isOpen());
    // An append on a Recording whose open failed must report false, not write anywhere.
    QVERIFY(!recording.append(hex("C0 00 C0")));
    if (regular)
        QCOMPARE(readAll(path), before); // a file refused is left as it was
}

// "change" picks what happens to the file's name after the first append. "seen" is the NameChange
// that follow() must report. "failure" is the text failure() must hold afterwards, empty when
// recording can go on.
void TestRecording::followsItsName_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("seen");
    QTest::addColumn<QString>("failure");

    QTest::newRow("kept") << "none" << int(Recording::NameChange::None) << "";
    QTest::newRow("removed") << "rm" << int(Recording::NameChange::Removed) << "";
    QTest::newRow("renamed away") << "mv" << int(Recording::NameChange::Removed) << "";
    QTest::newRow("another log moved over it")
        << "log" << int(Recording::NameChange::Replaced) << "";
    QTest::newRow("a CSV moved over it")
        << "csv" << int(Recording::NameChange::Replaced) << "it is not a KISS log";
    QTest::newRow("its folder removed")
        << "rmdir" << int(Recording::NameChange::Removed) << "No such file or directory";
}

// After one frame is written, the name is left alone, removed, renamed away, replaced by another
// file, or lost with its folder. follow() must then report the change. The second append must
// succeed only when no failure was set. The files on disk must show where each frame went.
void TestRecording::followsItsName()
{
    QFETCH(QString, change);
    QFETCH(int, seen);
    QFETCH(QString, failure);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("station")));
    const QString path = dir.filePath(QStringLiteral("station/live.kss"));
    const QString aside = dir.filePath(QStringLiteral("aside.kss"));
    const QByteArray first = samplegen::kissWrap(hex("00 51"));
    const QByteArray second = samplegen::kissWrap(hex("00 52"));
    const QByteArray other = samplegen::kissWrap(hex("00 53"));
    const QByteArray csv = "time;OBC Mode;\r\n";

    Recording recording;
    QVERIFY(recording.open(path, nullptr));
    QVERIFY(recording.append(first));
    if (change == QLatin1String("rm")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("mv")) {
        QVERIFY(QFile::rename(path, aside));
    } else if (change == QLatin1String("log") || change == QLatin1String("csv")) {
        QVERIFY(writeFile(aside, change == QLatin1String("log") ? other : csv));
        QVERIFY(::rename(QFile::encodeName(aside).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else if (change == QLatin1String("rmdir")) {
        QVERIFY(QDir(dir.filePath(QStringLiteral("station"))).removeRecursively());
    }

    // follow() is the only call that looks at the name, so the change is seen here and not during
    // the earlier append.
    QCOMPARE(int(recording.follow()), seen);
    QCOMPARE(recording.failure(), failure);
    // The second append must succeed exactly when follow() left failure() empty.
    QCOMPARE(recording.append(second), failure.isEmpty());
    recording.close();

    // With the name kept, both frames share one file. After removal, a new file holds only the
    // second frame. After a rename, the moved file keeps the first and a new file at the old name
    // gets the second. A moved-in log keeps its content with the second frame after it. A moved-in
    // CSV is left untouched. With the folder gone, nothing is recreated.
    if (change == QLatin1String("none"))
        QCOMPARE(readAll(path), first + second);
    else if (change == QLatin1String("rm"))
        QCOMPARE(readAll(path), second);
    else if (change == QLatin1String("mv"))
        QCOMPARE(readAll(aside) + readAll(path), first + second);
    else if (change == QLatin1String("log"))
        QCOMPARE(readAll(path), other + second);
    else if (change == QLatin1String("csv"))
        QCOMPARE(readAll(path), csv);
    else
        QVERIFY(!QFileInfo::exists(path));
}

// A frame the intake cannot take in must still be in the recording. The counters must show which
// frames were left out.
void TestRecording::framesWithoutMemoryStayInTheRecording()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.kss"));
    Recording recording;
    QVERIFY(recording.open(path, nullptr));

    // An intake that runs out of memory at its third frame and stays out.
    QList<QByteArray> taken;
    // The intake keeps the first two frames it is given. From the third call on, it throws
    // std::bad_alloc.
    LiveFeed feed([&taken](std::span<const std::uint8_t> frame) {
        if (taken.size() >= 2)
            throw std::bad_alloc();
        taken << QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    });
    feed.setRecording(&recording);
    const QByteArray beacon = samplegen::beaconFrame({});
    // kReadPadding zero bytes follow the data, but the end handed to feed stops before them. They
    // are in the buffer without being part of the delivery.
    const QByteArray bytes = samplegen::kissWrap(hex("00 51")) + samplegen::kissWrap(beacon) +
                             samplegen::kissWrap(beacon) + QByteArray(LiveFeed::kReadPadding, '\0');
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    feed.feed(p, p + bytes.size() - LiveFeed::kReadPadding, 1550059200000);

    // Three frames and two beacons arrived. The intake took two: the first frame and the first
    // beacon's arrival stamp.
    QCOMPARE(feed.framesReceived(), 3);
    QCOMPARE(feed.beaconsReceived(), 2);
    QCOMPARE(feed.framesLeftOut(), 3); // the first beacon, the second and its arrival stamp
    QCOMPARE(taken.size(), 2);
    // Every frame reached the file, an arrival stamp before each beacon.
    const QList<QByteArray> recorded = framesOf(readAll(path));
    // Five frames are recorded: the three received and an arrival stamp for each of the two
    // beacons.
    QCOMPARE(recorded.size(), 5);
    QCOMPARE(recorded[0], hex("00 51"));
    QVERIFY(isArrivalStamp(recorded[1]) && isArrivalStamp(recorded[3]));
    QCOMPARE(recorded[2], beacon);
    QCOMPARE(recorded[4], beacon);
}

// The intake reads the file back each time it is called. If the file already holds the whole
// delivery at the first call, it was written before any frame was taken in.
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

    // There are five intake calls, as many as the frames recorded. Each one, the first included,
    // found all five already in the file.
    QCOMPARE(recordedWhenTaken, (QList<qsizetype>{5, 5, 5, 5, 5}));
}

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
