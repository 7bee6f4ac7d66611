// SPDX-License-Identifier: GPL-3.0-or-later

#include "intake/RawFrameList.h"

#include <cstring>

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

using namespace torven;

namespace {

std::span<const std::uint8_t> span(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QByteArray expectedLine(const QByteArray &frame)
{
    return QByteArray::number(frame.size()) + " | " + frame.toHex().toUpper();
}

QByteArray randomBytes(QRandomGenerator &random, qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// A device that takes `room` bytes and then refuses every write, like a full disk.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (size > m_room)
            return -1;
        m_room -= size;
        return size;
    }

private:
    qint64 m_room;
};

} // namespace

class TestRawFrameList : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void framesAcrossBlocks();
    void emptyFramesAroundABlockChange();
    void frameLargerThanAWindow();
    void writeLinesMatchesLines();
    void writeLinesReportsAFailedWrite();
};

void TestRawFrameList::lines_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty frame") << QByteArray() << QByteArray("0 | ");
    QTest::newRow("00 41 C0") << QByteArray::fromHex("0041C0") << QByteArray("3 | 0041C0");
    QTest::newRow("every digit") << QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210")
                                 << QByteArray("16 | 0123456789ABCDEFFEDCBA9876543210");
}

void TestRawFrameList::lines()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, line);
    RawFrameList list;
    list.append(span(QByteArray::fromHex("AA")));
    list.append(span(frame));
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.line(1), line);
    QCOMPARE(list.frameBytes(1), frame);
    QCOMPARE(list.frameLength(1), std::uint64_t(frame.size()));
}

void TestRawFrameList::framesAcrossBlocks()
{
    // Frames of every size, some far larger than a storage block, some ending exactly on a
    // block's edge: every frame must come back whole.
    QRandomGenerator random(7);
    RawFrameList list;
    QList<QByteArray> frames;
    // Where append() said each frame's bytes live: they must stay there, whole and unchanged,
    // however many frames and blocks follow, since the record store points into them.
    QList<std::uint64_t> kept;
    const qsizetype sizes[] = {0, 59, 65536 - 59, 1, 200000, 0, 3, 131072, 59, 5'000'000, 17};
    for (qsizetype n : sizes) {
        frames << randomBytes(random, n);
        kept << list.append(span(frames.back()));
    }
    for (int i = 0; i < 3000; ++i) {
        frames << randomBytes(random, random.bounded(120));
        kept << list.append(span(frames.back()));
    }
    QCOMPARE(list.count(), frames.size());
    std::uint64_t total = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        total += static_cast<std::uint64_t>(frames[i].size());
        if (list.frameBytes(i) != frames[i] || list.line(i) != expectedLine(frames[i]))
            QFAIL(qPrintable(
                QStringLiteral("frame %1 (%2 bytes) differs").arg(i).arg(frames[i].size())));
        if (!frames[i].isEmpty() && std::memcmp(list.bytes().at(kept[i]), frames[i].constData(),
                                                static_cast<std::size_t>(frames[i].size())) != 0)
            QFAIL(qPrintable(QStringLiteral("the kept bytes of frame %1 changed").arg(i)));
    }
    QCOMPARE(list.totalBytes(), total);
}

void TestRawFrameList::emptyFramesAroundABlockChange()
{
    // Room prepared for a frame that then never came moves the fill to a fresh block: an empty
    // frame after that is still empty, and the frames around it keep their bytes.
    RawFrameList list;
    const QByteArray first(60'000, '\x11');
    list.append(span(first));
    list.prepare(10'000); // does not fit behind the first frame: a new block
    list.append(span(QByteArray()));
    const QByteArray after(100, '\x22');
    list.append(span(after));
    list.append(span(QByteArray()));
    QCOMPARE(list.count(), 4);
    QCOMPARE(list.frameBytes(0), first);
    QCOMPARE(list.frameLength(1), std::uint64_t(0));
    QCOMPARE(list.line(1), QByteArray("0 | "));
    QCOMPARE(list.frameBytes(2), after);
    QCOMPARE(list.frameLength(3), std::uint64_t(0));
    QCOMPARE(list.totalBytes(), std::uint64_t(60'100));
}

void TestRawFrameList::frameLargerThanAWindow()
{
    // Bytes are found by offset through 64 MiB windows; a frame larger than one takes several,
    // and the frames after it go on in its block.
    RawFrameList list;
    QByteArray huge(70 << 20, '\x41');
    const qsizetype inSecondWindow = (65 << 20) + 5;
    huge[inSecondWindow] = '\x5A';
    huge[huge.size() - 1] = '\x7F';
    list.append(span(QByteArray("\x01\x02", 2)));
    const std::uint64_t at = list.append(span(huge));
    const std::uint64_t small = list.append(span(QByteArray("\x03", 1)));
    QCOMPARE(list.frameLength(1), std::uint64_t(huge.size()));
    QVERIFY(list.frameBytes(1) == huge);
    QCOMPARE(list.bytes().at(at + std::uint64_t(huge.size()) - 1)[0], std::uint8_t(0x7F));
    QCOMPARE(list.bytes().at(at + std::uint64_t(inSecondWindow))[0], std::uint8_t(0x5A));
    QCOMPARE(list.frameBytes(2), QByteArray("\x03", 1));
    QCOMPARE(*list.bytes().at(small), std::uint8_t(3));
}

void TestRawFrameList::writeLinesMatchesLines()
{
    // One frame's hex alone is larger than the writer's 1 MiB buffer.
    QRandomGenerator random(11);
    RawFrameList list;
    QByteArray expected;
    for (qsizetype n : {qsizetype(3), qsizetype(0), qsizetype(700'000), qsizetype(59)}) {
        const QByteArray frame = randomBytes(random, n);
        list.append(span(frame));
        expected += expectedLine(frame) + "\r\n";
    }
    for (const char *lineEnd : {"\r\n", "\n"}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(list.writeLines(out, lineEnd));
        QByteArray want = expected;
        want.replace("\r\n", lineEnd);
        QCOMPARE(out.data().size(), want.size());
        QVERIFY(out.data() == want);
    }
}

void TestRawFrameList::writeLinesReportsAFailedWrite()
{
    RawFrameList list;
    const QByteArray frame(400'000, '\x41');
    for (int i = 0; i < 4; ++i)
        list.append(span(frame));
    FullDevice out(1000);
    QVERIFY(!list.writeLines(out, "\n"));
}

QTEST_GUILESS_MAIN(TestRawFrameList)
#include "tst_rawframelist.moc"
