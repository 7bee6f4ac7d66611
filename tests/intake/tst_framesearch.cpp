// SPDX-License-Identifier: GPL-3.0-or-later

// Finding a text in the frame list's lines, as the Frames window does.

#include "intake/FrameSearch.h"
#include "intake/RawFrameList.h"

#include <QTest>

using namespace torven;
using framesearch::Direction;

namespace {

// Frames 0..4: "2 | 0041", "3 | C0DBDD", "0 | ", "2 | 0041", "12 | 000102030405060708090A0B".
void fill(RawFrameList &frames)
{
    // Explicit lengths keep the leading zero bytes that would otherwise end the C string; the
    // empty QByteArray becomes a frame of length 0.
    const QList<QByteArray> list{QByteArray("\x00\x41", 2), QByteArray("\xC0\xDB\xDD"),
                                 QByteArray(), QByteArray("\x00\x41", 2),
                                 QByteArray::fromHex("000102030405060708090A0B")};
    // Rows are numbered in append order.
    for (const QByteArray &f : list)
        frames.append({reinterpret_cast<const std::uint8_t *>(f.constData()),
                       static_cast<std::size_t>(f.size())});
}

} // namespace

class TestFrameSearch : public QObject
{
    Q_OBJECT

private slots:
    void needle_data();
    void needle();
    void find_data();
    void find();
    void searchesOnlyTheRowsShown();
};

void TestFrameSearch::needle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("needle");
    // In these rows, text of hex digits and blanks loses its blanks, text with other characters
    // keeps them, and all of it is upper-cased.
    QTest::newRow("hex, lower case") << "c0db" << QByteArray("C0DB");
    QTest::newRow("bytes with blanks") << " c0 DB\tdd " << QByteArray("C0DBDD");
    QTest::newRow("length and bar keep their blanks") << "3 | C0" << QByteArray("3 | C0");
    QTest::newRow("blanks only") << "   " << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("other letters") << "xyz" << QByteArray("XYZ");
}

void TestFrameSearch::needle()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, needle);
    QCOMPARE(framesearch::needle(text), needle);
}

void TestFrameSearch::find_data()
{
    QTest::addColumn<QString>("text");
    // from is the selected row, -1 for none; the search starts next to it, wraps around the ends
    // and checks the selected row last.
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");

    QTest::newRow("from nothing selected: the first") << "0041" << -1 << true << 0;
    QTest::newRow("next after the first") << "0041" << 0 << true << 3;
    QTest::newRow("around the end") << "0041" << 3 << true << 0;
    QTest::newRow("backward from nothing: the last") << "0041" << -1 << false << 3;
    QTest::newRow("backward around the start") << "0041" << 0 << false << 3;
    QTest::newRow("the line itself comes last") << "C0DB" << 1 << true << 1;
    // Matching is on the line's text, so a needle may start between a byte's two digits.
    QTest::newRow("odd place in the digits") << "041" << 1 << true << 3;
    QTest::newRow("across a byte") << "DBDD" << -1 << true << 1;
    QTest::newRow("bytes with blanks") << "c0 db dd" << 4 << false << 1;
    QTest::newRow("the length") << "12 |" << -1 << true << 4;
    QTest::newRow("an empty frame's line") << "0 | " << 0 << true << 2;
    // A needle longer than some lines still finds the long one.
    QTest::newRow("past the shortest line") << "0A0B" << -1 << true << 4;
    QTest::newRow("not there") << "FFFF" << 2 << true << -1;
    QTest::newRow("nothing to find") << " " << -1 << true << -1;
    // A start past the last row wraps to the first.
    QTest::newRow("from beyond the rows") << "0041" << 99 << true << 0;
}

void TestFrameSearch::find()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, found);
    RawFrameList frames;
    fill(frames);
    // The full count is passed as the number of rows shown, so every frame is searched.
    QCOMPARE(framesearch::find(frames, frames.count(), framesearch::needle(text), from,
                               forward ? Direction::Forward : Direction::Backward),
             qsizetype(found));
}

void TestFrameSearch::searchesOnlyTheRowsShown()
{
    // Frames appended after the view last took them in are not found yet.
    RawFrameList frames;
    fill(frames);
    const QByteArray needle = framesearch::needle("000102");
    // With 4 rows shown, row 4 is left out and nothing matches.
    QCOMPARE(framesearch::find(frames, 4, needle, -1, Direction::Forward), qsizetype(-1));
    QCOMPARE(framesearch::find(frames, 5, needle, -1, Direction::Forward), qsizetype(4));
    // With no rows shown, nothing can match.
    QCOMPARE(framesearch::find(frames, 0, needle, -1, Direction::Forward), qsizetype(-1));
}

QTEST_MAIN(TestFrameSearch)
#include "tst_framesearch.moc"
