// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/DisplayText.h"

#include <limits>

#include <QTest>

using namespace torven;

class TestDisplayText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data();
    void escaped();
    void count_data();
    void count();
};

void TestDisplayText::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Printable text, including non-ASCII letters and blanks, passes through unchanged; only
    // control and layout characters are rewritten.
    QTest::newRow("plain path") << "/home/op/pass1.kss"
                                << "/home/op/pass1.kss";
    QTest::newRow("blanks and non-ASCII letters stay") << "/home/op/Überflug 1.kss"
                                                       << "/home/op/Überflug 1.kss";
    QTest::newRow("backslash stays") << R"(a\nb)"
                                     << R"(a\nb)";
    // Line end, CR and tab get their C-style escapes.
    QTest::newRow("line end") << "pass\n1.kss"
                              << R"(pass\n1.kss)";
    QTest::newRow("CR and tab") << "a\rb\tc"
                                << R"(a\rb\tc)";
    // Other control characters, such as ESC, NUL, DEL and C1 codes, become \x followed by two
    // uppercase hex digits.
    QTest::newRow("terminal escape") << "\x1b[31mred"
                                     << R"(\x1B[31mred)";
    QTest::newRow("NUL and DEL") << QString(QChar(0)) + QChar(0x7F) << R"(\x00\x7F)";
    QTest::newRow("C1 control") << QString(QChar(0x9B)) + "2J"
                                << R"(\x9B2J)";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                    << R"(a\u2028b)";
    QTest::newRow("right-to-left override") << QString("gpj") + QChar(0x202E) + "exe.kss"
                                            << R"(gpj\u202Eexe.kss)";
    QTest::newRow("isolate") << QString(QChar(0x2066)) << R"(\u2066)";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDisplayText::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(displaytext::escaped(text), expected);
}

void TestDisplayText::count_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");

    // Digits are grouped by threes with commas, with any minus sign first. The smallest qint64,
    // whose magnitude does not fit in qint64, must still come out right.
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("12034") << qint64(12034) << "12,034";
    QTest::newRow("eight digits") << qint64(12345678) << "12,345,678";
    QTest::newRow("negative") << qint64(-1234567) << "-1,234,567";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9,223,372,036,854,775,807";
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9,223,372,036,854,775,808";
}

void TestDisplayText::count()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    // The same text whatever the user's locale: the messages are English.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(displaytext::count(value), expected);
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
