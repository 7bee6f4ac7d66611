// SPDX-License-Identifier: GPL-3.0-or-later

#include "intake/LogSelection.h"

#include <QTest>

using namespace torven;
using namespace torven::logselection;

// Each private slot runs as one QTest case; every slot ending in _data supplies the rows its
// namesake fetches with QFETCH.
class TestLogSelection : public QObject
{
    Q_OBJECT

private slots:
    void sortedByNameIgnoresCase_data();
    void sortedByNameIgnoresCase();
    void namesBufferBound_data();
    void namesBufferBound();
    void selectionChangesOnlyWhenChosen();
    void filtersInOrder();
};

void TestLogSelection::sortedByNameIgnoresCase_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("mixed case") << QStringList{"/logs/c.kss", "/logs/B.kss", "/logs/a.kss"}
                                << QStringList{"/logs/a.kss", "/logs/B.kss", "/logs/c.kss"};
    // A.kss and a.kss differ only in case. The input already lists A before a, so the row expects
    // that order kept.
    QTest::newRow("upper before lower when equal but for case")
        << QStringList{"/l/b.kss", "/l/A.kss", "/l/a.kss"}
        << QStringList{"/l/A.kss", "/l/a.kss", "/l/b.kss"};
    // Names compare character by character, not as numbers: '1' < '9', so 10.kss sorts before
    // 9.kss.
    QTest::newRow("digits as text") << QStringList{"/l/10.kss", "/l/9.kss", "/l/1.kss"}
                                    << QStringList{"/l/1.kss", "/l/10.kss", "/l/9.kss"};
    QTest::newRow("one file") << QStringList{"/l/x.kss"} << QStringList{"/l/x.kss"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestLogSelection::sortedByNameIgnoresCase()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, sorted);
    QCOMPARE(sortedByName(chosen), sorted);
}

// Rows sit on both sides of kNamesBufferChars. One path of 1 + 2046 = 2047 characters plus its NUL
// needs 2048, and the same path with "b" added needs 2049.
void TestLogSelection::namesBufferBound_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<qsizetype>("length");

    // One file: the path and its NUL.
    const QString oneLong = "/" + QString(2046, 'a');
    QTest::newRow("one path that just fits") << QStringList{oneLong} << qsizetype(2048);
    QTest::newRow("one path one too long") << QStringList{oneLong + "b"} << qsizetype(2049);
    // Several: the folder once, each name, a NUL after each, one more NUL at the end.
    QTest::newRow("three names") << QStringList{"/logs/a.kss", "/logs/bb.kss", "/logs/c.kss"}
                                 << qsizetype(5 + 1 + 6 + 7 + 6 + 1);
    QStringList many;
    for (int i = 0; i < 200; ++i) // 200 names of 9 characters: 2000 + folder
        many << QStringLiteral("/logs/f%1.kss").arg(i, 3, 10, QChar('0'));
    // f000.kss is 8 characters, 9 with its NUL. 200 names need 5 + 1 + 1800 + 1 = 1807, while 230
    // names need 2077.
    QTest::newRow("two hundred names") << many << qsizetype(5 + 1 + 200 * 9 + 1);
    QStringList tooMany = many;
    for (int i = 200; i < 230; ++i)
        tooMany << QStringLiteral("/logs/f%1.kss").arg(i, 3, 10, QChar('0'));
    QTest::newRow("two hundred thirty names") << tooMany << qsizetype(5 + 1 + 230 * 9 + 1);
    // The paths share no folder. Each whole path of 8 characters counts 9 with its NUL, between a
    // leading 1 and the closing NUL: 20.
    QTest::newRow("typed paths in two folders")
        << QStringList{"/a/x.kss", "/b/y.kss"} << qsizetype(1 + 9 + 9 + 1);
}

// Both the computed length and fitsNamesBuffer are checked against the same expected length, so
// the two cannot disagree on a path list.
void TestLogSelection::namesBufferBound()
{
    QFETCH(QStringList, paths);
    QFETCH(qsizetype, length);
    QCOMPARE(namesBufferLength(paths), length);
    QCOMPARE(fitsNamesBuffer(paths), length <= kNamesBufferChars);
}

// A second choose replaces the earlier paths instead of adding to them, and each choice comes back
// sorted.
void TestLogSelection::selectionChangesOnlyWhenChosen()
{
    LogSelection selection;
    QVERIFY(selection.isEmpty());
    selection.choose({"/l/Zeta.kss", "/l/alpha.kss"});
    QCOMPARE(selection.paths(), (QStringList{"/l/alpha.kss", "/l/Zeta.kss"}));
    selection.choose({"/l/one.kss"});
    QCOMPARE(selection.paths(), QStringList{"/l/one.kss"});
}

void TestLogSelection::filtersInOrder()
{
    // The position of each filter is tested, not just its presence.
    const QStringList filters = fileFilters();
    QCOMPARE(filters.size(), 3);
    QVERIFY(filters.at(0).startsWith("Log Files") && filters.at(0).contains("(*.kss)"));
    QVERIFY(filters.at(1).startsWith("Text Files") && filters.at(1).contains("(*.txt)"));
    // Every file, with or without a dot in its name.
    QVERIFY(filters.at(2).startsWith("All Files") && filters.at(2).contains("(*)"));
}

QTEST_GUILESS_MAIN(TestLogSelection)
#include "tst_logselection.moc"
