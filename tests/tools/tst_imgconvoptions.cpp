// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConvertOptions.h"

#include <QTest>

using namespace torven::imgconv;
using Kind = ConvertProblem::Kind;

// This lets the enum serve as a QTest column type in `refused_data`.
Q_DECLARE_METATYPE(ConvertProblem::Kind)

class TestImgconvOptions : public QObject
{
    Q_OBJECT

private slots:
    // Each test slot runs once per row of its `_data` function.
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestImgconvOptions::accepted_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("transparent"); // -1: none
    QTest::addColumn<int>("colors");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("deleteInput");
    QTest::addColumn<QString>("input");

    // Colours travel as the int of a QRgb, alpha 255 included. White would come out as -1, which
    // is the "none" marker, so rows must use other colours.
    const int bg = int(qRgb(240, 240, 240));
    QTest::newRow("the window's command line")
        << QStringList{"-out",   "png", "-transpcolor",    "240", "240", "240", "-colors", "256",
                       "-quiet", "-D",  "/shots/pass1.bmp"}
        << bg << 256 << true << true << "/shots/pass1.bmp";
    // Option order does not matter, and the format is stored lower-cased: "PNG" is compared
    // against "png" below.
    QTest::newRow("options in another order, input first")
        << QStringList{"/shots/pass1.bmp",
                       "-D",
                       "-colors",
                       "16",
                       "-quiet",
                       "-transpcolor",
                       "240",
                       "240",
                       "240",
                       "-out",
                       "PNG"}
        << bg << 16 << true << true << "/shots/pass1.bmp";
    // With only a format given: no transparent colour, maxColors 0, and neither -quiet nor -D.
    QTest::newRow("only the format")
        << QStringList{"-out", "png", "a.bmp"} << -1 << 0 << false << false << "a.bmp";
    QTest::newRow("colour bounds")
        << QStringList{"-out", "png", "-transpcolor", "0", "128", "255", "-colors", "2", "a.bmp"}
        << int(qRgb(0, 128, 255)) << 2 << false << false << "a.bmp";
    // After "--", even a string that looks like an option is the input path.
    QTest::newRow("-- ends the options")
        << QStringList{"-out", "png", "--", "-D"} << -1 << 0 << false << false << "-D";
    // The arguments are separate list items, so quotes, `$()` and spaces reach the parser
    // untouched and must come back verbatim.
    QTest::newRow("shell characters are plain")
        << QStringList{"-out", "png", "/a b/$(rm -rf x); 'q' \"r\".bmp"} << -1 << 0 << false
        << false << "/a b/$(rm -rf x); 'q' \"r\".bmp";
}

void TestImgconvOptions::accepted()
{
    QFETCH(QStringList, args);
    QFETCH(int, transparent);
    QFETCH(int, colors);
    QFETCH(bool, quiet);
    QFETCH(bool, deleteInput);
    QFETCH(QString, input);

    const ParsedOptions parsed = parseOptions(args);
    // `value(0)` gives an empty problem when the list is empty, so the failure message can always
    // be built.
    QVERIFY2(parsed.ok(),
             qPrintable(parsed.problems.value(0).where + ": " + parsed.problems.value(0).what));
    const ConvertOptions &o = parsed.options;
    // Every accepted row expects the format normalised to lower case.
    QCOMPARE(o.outputFormat, QStringLiteral("png"));
    QCOMPARE(o.transparentColor.has_value(), transparent != -1);
    // The colour is only dereferenced when present; the line above has already checked presence
    // against the marker.
    if (o.transparentColor)
        QCOMPARE(*o.transparentColor, QRgb(transparent));
    QCOMPARE(o.maxColors, colors);
    QCOMPARE(o.quiet, quiet);
    QCOMPARE(o.deleteInput, deleteInput);
    QCOMPARE(o.inputPath, input);
}

void TestImgconvOptions::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<ConvertProblem::Kind>("kind");
    QTest::addColumn<QString>("where");

    // With nothing given, the missing -out is reported first, ahead of the missing input.
    QTest::newRow("nothing") << QStringList{} << Kind::MissingOption << "-out";
    // A missing input has no argument to point at, so `where` is empty.
    QTest::newRow("no input") << QStringList{"-out", "png", "-D"} << Kind::MissingInput << "";
    QTest::newRow("no format") << QStringList{"a.bmp"} << Kind::MissingOption << "-out";
    QTest::newRow("unknown option")
        << QStringList{"-out", "png", "-resize", "a.bmp"} << Kind::UnknownOption << "-resize";
    QTest::newRow("options are case-sensitive")
        << QStringList{"-out", "png", "-d", "a.bmp"} << Kind::UnknownOption << "-d";
    QTest::newRow("other format") << QStringList{"-out", "jpeg", "a.bmp"} << Kind::UnsupportedFormat
                                  << "jpeg";
    // An option in the value's place is not taken as a format; the problem is reported against
    // -out.
    QTest::newRow("format missing before an option")
        << QStringList{"-out", "-quiet", "a.bmp"} << Kind::MissingValue << "-out";
    QTest::newRow("colour above 255")
        << QStringList{"-out", "png", "-transpcolor", "240", "256", "240", "a.bmp"}
        << Kind::BadValue << "-transpcolor";
    QTest::newRow("colour not a number")
        << QStringList{"-out", "png", "-transpcolor", "240", "x", "240", "a.bmp"} << Kind::BadValue
        << "-transpcolor";
    QTest::newRow("a colour value with a space in it")
        << QStringList{"-out", "png", "-transpcolor", "1 2", "3", "4", "a.bmp"} << Kind::BadValue
        << "-transpcolor";
    // "-D" where the third value should be counts as a missing value, not a bad one.
    QTest::newRow("two colour values")
        << QStringList{"-out", "png", "-transpcolor", "240", "240", "-D", "a.bmp"}
        << Kind::MissingValue << "-transpcolor";
    // Together with the accepted rows, this fixes the range at 2..256 colours.
    QTest::newRow("257 colours") << QStringList{"-out", "png", "-colors", "257", "a.bmp"}
                                 << Kind::BadValue << "-colors";
    QTest::newRow("one colour") << QStringList{"-out", "png", "-colors", "1", "a.bmp"}
                                << Kind::BadValue << "-colors";
    QTest::newRow("repeated option")
        << QStringList{"-out", "png", "-colors", "8", "-colors", "16", "a.bmp"}
        << Kind::RepeatedOption << "-colors";
    // `where` names the surplus argument, not the first one.
    QTest::newRow("two inputs") << QStringList{"-out", "png", "a.bmp", "b.bmp"}
                                << Kind::ExtraArgument << "b.bmp";
    QTest::newRow("empty input") << QStringList{"-out", "png", ""} << Kind::BadValue << "";
}

void TestImgconvOptions::refused()
{
    QFETCH(QStringList, args);
    QFETCH(ConvertProblem::Kind, kind);
    QFETCH(QString, where);

    // Only the first problem is checked; more may follow it.
    const ParsedOptions parsed = parseOptions(args);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.problems.first().kind, kind);
    QCOMPARE(parsed.problems.first().where, where);
    QVERIFY(!parsed.problems.first().what.isEmpty());

    // -quiet keeps its meaning on a refused command line, wherever it stands.
    const ParsedOptions quiet = parseOptions(QStringList{"-quiet"} + args);
    QVERIFY(!quiet.ok());
    QVERIFY(quiet.options.quiet);
}

// There is no application object: `parseOptions` needs none.
QTEST_APPLESS_MAIN(TestImgconvOptions)
#include "tst_imgconvoptions.moc"
