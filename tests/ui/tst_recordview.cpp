// SPDX-License-Identifier: GPL-3.0-or-later

// The record view and the navigator over decoded beacons, through the window's own controls.

#include "UiTestSupport.h"

#include "ui/Controls.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// A beacon with every field chosen.
samplegen::BeaconFields richBeacon()
{
    // Tests the record view and the navigator of the main window against beacons built field by
    // field and written as logs into a temporary folder. Value boxes Text1(0) to Text1(21), the
    // labels and the counter Text2 are read back by object name after WindowFixture::open or after
    // moving the scroll bar HScroll1, whose positions start at 1 for the first record. Values are
    // checked under English and German default locales; init() sets US English before every test.
    // Other cases cover an empty window, a single record, a smaller batch replacing a larger one,
    // and fonts shrinking so that long values fit their boxes whole.
    samplegen::BeaconFields b;
    // Mode 2 shows as SAFE; 1 and 0 show as NORM and INIT, and 3 shows as its number.
    b.mode = 2;
    // The largest 32-bit count, which shows in Text1(1) as ten digits.
    b.obcResets = 4294967295u;
    b.uptime = 86399;
    b.gyroNorm = 7;
    b.epsResets = 12;
    b.bootCause = 3;
    b.batteryMode = 1;
    b.unixTime = 86399; // one second short of a day
    // Temperatures show as the byte minus 128: 100 gives -28, 128 gives 0, 255 gives 127, 0 gives
    // -128, 129 gives 1, 127 gives -1 and 150 gives 22.
    const std::uint8_t temps[7] = {100, 128, 255, 0, 129, 127, 150};
    std::copy(std::begin(temps), std::end(temps), b.temperatures);
    // Voltages show as the byte divided by ten: 33 gives 3.3, 255 gives 25.5, 81 gives 8.1.
    const std::uint8_t volts[4] = {33, 0, 255, 81};
    std::copy(std::begin(volts), std::end(volts), b.voltages);
    // Currents show as they are, 65535 being the largest 16-bit value.
    b.currents[0] = 65535;
    b.currents[1] = 0;
    b.currents[2] = 1234;
    return b;
}

QString box(const WindowFixture &f, int i)
{
    // Value box i, read as shown, after locale formatting.
    return f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->text();
}

QString label(const WindowFixture &f, const char *name)
{
    return f.named<QLabel>(name)->text();
}

} // namespace

class TestRecordView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyLook(); }
    // Every test starts in US English, so a locale set by one data row never leaks into the next.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Leaves the C locale in place for anything run after this test object.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    void valuesAndTexts_data();
    void valuesAndTexts();
    void obcTimeAroundMidnight_data();
    void obcTimeAroundMidnight();
    void modeWithoutNameShowsItsNumber();
    void navigatorOnNewWindow();
    void parameterClickBeforeLoading();
    void singleRecord();
    void arrowsKeysAndReleasedThumb();
    void positionAfterSmallerBatch_data();
    void positionAfterSmallerBatch();
    void counterShowsItsWholeText_data();
    void counterShowsItsWholeText();
    void longValuesShowWholeAsTooltip();
    void valuesShowWholeInTheirBoxes_data();
    void valuesShowWholeInTheirBoxes();

private:
    QTemporaryDir m_logs;
    QString log(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_logs.filePath(name);
        writeFile(path, bytes);
        return path;
    }
};

void TestRecordView::valuesAndTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("values"); // Text1(0) .. Text1(21)
    // In box order: mode, OBC resets, uptime, gyro norm, EPS resets, boot cause, battery mode,
    // UNIX time, seven temperatures, four voltages and three currents, 22 in all.
    const QStringList common{"SAFE", "4294967295", "86399", "7",     "12", "3",   "1",  "86399",
                             "-28",  "0",          "127",   "-128",  "1",  "-1",  "22", "3.3",
                             "0",    "25.5",       "8.1",   "65535", "0",  "1234"};
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << common;
    // German differs only in the decimal mark, 3.3 becoming 3,3; 4294967295 gets no group
    // separator in either locale.
    QStringList german = common;
    for (QString &v : german)
        v.replace('.', ',');
    QTest::newRow("de_DE: decimal comma, no group separators")
        << QLocale(QLocale::German, QLocale::Germany) << german;
}

void TestRecordView::valuesAndTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, values);
    QLocale::setDefault(locale);

    samplegen::BeaconFields b = richBeacon();
    // Seven bytes from a six-character literal include its terminator.
    std::memcpy(b.destination, "QX9ZZ ", 7);
    std::memcpy(b.source, "TORV1 ", 7);
    std::memcpy(b.text, "\xC4\xE9<b>", 6); // 8-bit characters and markup that must stay text
    WindowFixture f;
    // stampFrame puts a time ahead of the beacon; Label6 shows that time.
    f.open({log("rich.kss", stampFrame("2024-11-02 07:08:09") + beaconKiss(b))});

    QCOMPARE(f.window->session().records.recordCount(), 1);
    for (int i = 0; i < 22; ++i)
        QCOMPARE(box(f, i), values.at(i));
    // Label1 joins destination and source with an arrow, their trailing spaces kept.
    QCOMPARE(label(f, "Label1"), QStringLiteral("QX9ZZ -> TORV1 "));
    QCOMPARE(label(f, "Label7"), QStringLiteral("\u00C4\u00E9<b>"));
    QCOMPARE(label(f, "Label6"), QStringLiteral("2024-11-02 07:08:09"));
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 1"));
}

void TestRecordView::obcTimeAroundMidnight_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("text");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // At exactly midnight only the date shows; one second either side shows the time as well.
    QTest::newRow("us 0: date alone") << us << 0u << "OBC Time: 1/1/1970";
    QTest::newRow("us 86399") << us << 86399u << "OBC Time: 1/1/1970 11:59:59 PM";
    QTest::newRow("us 86400: date alone") << us << 86400u << "OBC Time: 1/2/1970";
    QTest::newRow("us 86401") << us << 86401u << "OBC Time: 1/2/1970 12:00:01 AM";
    QTest::newRow("de 86399") << de << 86399u << "OBC Time: 01.01.1970 23:59:59";
    QTest::newRow("de 2019-02-13 12:00") << de << 1550059200u << "OBC Time: 13.02.2019 12:00:00";
    // The largest unsigned 32-bit count of seconds lands in 2106.
    QTest::newRow("de last second of the clock")
        << de << 4294967295u << "OBC Time: 07.02.2106 06:28:15";
}

void TestRecordView::obcTimeAroundMidnight()
{
    QFETCH(QLocale, locale);
    QFETCH(quint32, seconds);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    samplegen::BeaconFields b;
    b.unixTime = seconds;
    WindowFixture f;
    f.open({log("time.kss", beaconKiss(b))});
    QCOMPARE(label(f, "Label4"), text);
}

void TestRecordView::modeWithoutNameShowsItsNumber()
{
    // Records: mode 3 (no name), NORM, 3 again, INIT. A nameless mode never shows the mode of
    // the beacon shown before it.
    QByteArray bytes;
    // Modes 3, 1, 3, 0: the second 3 comes right after NORM, so a name carried over from the
    // record before would show there.
    for (std::uint8_t mode : {3, 1, 3, 0}) {
        samplegen::BeaconFields b;
        b.mode = mode;
        bytes += beaconKiss(b);
    }
    WindowFixture f;
    f.open({log("modes.kss", bytes)});
    auto *nav = f.named<QScrollBar>("HScroll1");
    // Position 1 is the first record, which has mode 3 and shows just the digit.
    QCOMPARE(nav->value(), 1);
    QCOMPARE(box(f, 0), QStringLiteral("3"));
    nav->setValue(2);
    QCOMPARE(box(f, 0), QStringLiteral("NORM"));
    nav->setValue(3);
    QCOMPARE(box(f, 0), QStringLiteral("3"));
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#3 / 4"));
    nav->setValue(4);
    QCOMPARE(box(f, 0), QStringLiteral("INIT"));
}

void TestRecordView::navigatorOnNewWindow()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *nav = f.named<QScrollBar>("HScroll1");
    // A key press and a click on the right arrow with nothing loaded, then a direct
    // navigatorChanged call; none may move the position or fill the boxes.
    QTest::keyClick(nav, Qt::Key_Right);
    QTest::mouseClick(nav, Qt::LeftButton, {}, QPoint(nav->width() - 4, nav->height() / 2));
    f.window->navigator().navigatorChanged();
    // The scroll bar keeps a minimum of 1 although the navigator's maximum is 0.
    QCOMPARE(nav->minimum(), 1);
    QCOMPARE(nav->value(), 1);
    QCOMPARE(f.window->navigator().maximum(), 0);
    QVERIFY(f.named<QLineEdit>("Text2")->text().isEmpty());
    for (int i = 0; i < 22; ++i)
        QVERIFY(box(f, i).isEmpty());
}

void TestRecordView::parameterClickBeforeLoading()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *option = f.named<QRadioButton>("Option1(2)");
    // The click lands near the left edge, on the button's indicator, so it is checked as a user's
    // click would check it.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    QVERIFY(option->isChecked());
    // No beacon: nothing to show, not a beacon of zeros from 1 January 1970.
    for (int i = 0; i < 22; ++i)
        QVERIFY(box(f, i).isEmpty());
    for (const char *name : {"Label1", "Label4", "Label6", "Label7"})
        QVERIFY2(label(f, name).isEmpty(), name);
    QVERIFY(f.named<QLineEdit>("Text2")->text().isEmpty());
}

void TestRecordView::singleRecord()
{
    WindowFixture f;
    // One record with reset count 42.
    f.open({log("one.kss", beaconLog(1, 42))});
    auto *nav = f.named<QScrollBar>("HScroll1");
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 1"));
    // Right at the last record leaves the position at 1.
    QTest::keyClick(nav, Qt::Key_Right);
    QCOMPARE(nav->value(), 1);
    QCOMPARE(box(f, 1), QStringLiteral("42"));
}

void TestRecordView::arrowsKeysAndReleasedThumb()
{
    WindowFixture f;
    f.open({log("ten.kss", beaconLog(10, 100))});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto *nav = f.named<QScrollBar>("HScroll1");
    auto *counter = f.named<QLineEdit>("Text2");
    // Ten records give positions 1 to 10, one per record.
    QCOMPARE(nav->maximum(), 10);

    nav->setFocus();
    // Record n shows reset count 100 + n - 1: #2 shows 101, #10 shows 109.
    QTest::keyClick(nav, Qt::Key_Right);
    QCOMPARE(counter->text(), QStringLiteral("#2 / 10"));
    QCOMPARE(box(f, 1), QStringLiteral("101"));
    QTest::keyClick(nav, Qt::Key_End);
    QCOMPARE(counter->text(), QStringLiteral("#10 / 10"));
    QCOMPARE(box(f, 1), QStringLiteral("109"));
    // A click on the left arrow: one step back.
    QTest::mouseClick(nav, Qt::LeftButton, {}, QPoint(4, nav->height() / 2));
    QCOMPARE(counter->text(), QStringLiteral("#9 / 10"));

    // A thumb being dragged moves nothing; letting it go does.
    nav->setSliderDown(true);
    // With the slider held down the thumb moves to 3, but counter and boxes stay at #9 with 108.
    nav->setSliderPosition(3);
    QCOMPARE(counter->text(), QStringLiteral("#9 / 10"));
    QCOMPARE(box(f, 1), QStringLiteral("108"));
    // Letting go applies position 3, which shows reset count 102.
    nav->setSliderDown(false);
    QCOMPARE(counter->text(), QStringLiteral("#3 / 10"));
    QCOMPARE(box(f, 1), QStringLiteral("102"));
}

void TestRecordView::positionAfterSmallerBatch_data()
{
    QTest::addColumn<bool>("fresh");      // the first batch left out: the program just started
    QTest::addColumn<int>("second");      // beacons of the second batch
    QTest::addColumn<QString>("counter"); // after it
    QTest::addColumn<QString>("resets");  // Text1(1) after it

    // No beacons: nothing shown, as at the start, and no record the slots hold from before.
    QTest::newRow("no beacons after ten") << false << 0 << ""
                                          << "";
    QTest::newRow("no beacons, started fresh") << true << 0 << ""
                                               << "";
    // Fewer beacons: the position follows the maximum down.
    QTest::newRow("five beacons") << false << 5 << "#5 / 5"
                                  << "504";
}

void TestRecordView::positionAfterSmallerBatch()
{
    QFETCH(bool, fresh);
    QFETCH(int, second);
    QFETCH(QString, counter);
    QFETCH(QString, resets);
    WindowFixture f;
    if (!fresh) {
        f.open({log("ten.kss", beaconLog(10, 101))});
        f.named<QScrollBar>("HScroll1")->setValue(7);
        QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#7 / 10"));
    }
    // An empty batch is a log holding only a time frame and no beacon.
    const QString small = second == 0 ? log("none.kss", stampFrame("2024-01-01 00:00:00"))
                                      : log("five.kss", beaconLog(second, 500));
    f.open({small});
    QCOMPARE(f.window->session().records.recordCount(), second);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), counter);
    QCOMPARE(box(f, 1), resets);
    // The parameter chart has one row per record, so none for an empty batch.
    QCOMPARE(f.window->parameterChart().chart()->rowCount(), second);
    if (second == 0) {
        for (int i = 0; i < 22; ++i)
            QVERIFY(box(f, i).isEmpty());
        for (const char *name : {"Label1", "Label4", "Label6", "Label7"})
            QVERIFY2(label(f, name).isEmpty(), name);
    }
}

void TestRecordView::counterShowsItsWholeText_data()
{
    QTest::addColumn<QString>("text");
    // Counts of growing length, each of which must fit the box whole, in a smaller font where
    // needed.
    QTest::newRow("short: the window font") << "#12 / 345";
    QTest::newRow("20,000 beacons") << "#13715 / 20000";
    QTest::newRow("a 1 GB log") << "#1 / 11979077";
    QTest::newRow("eight digits each") << "#12345678 / 99999999";
}

void TestRecordView::counterShowsItsWholeText()
{
    QFETCH(QString, text);
    WindowFixture f;
    auto *counter = f.named<QLineEdit>("Text2");
    // setCounterText is called directly, so no log of that many records has to be built.
    f.window->navigator().setCounterText(text);
    QCOMPARE(counter->text(), text);
    QCOMPARE(counter->toolTip(), text);
    // The box keeps its place and size; the text fits it whole, in a font still readable, and
    // the window font wherever that fits.
    QCOMPARE(counter->geometry(), QRect(520, 472, 65, 19));
    const QFontMetrics metrics(counter->font());
    // The text's width in the font the box now has must stay within ui::textRoom of the box.
    QVERIFY2(metrics.horizontalAdvance(text) <= ui::textRoom(counter),
             qPrintable(QStringLiteral("%1 px in %2 px")
                            .arg(metrics.horizontalAdvance(text))
                            .arg(ui::textRoom(counter))));
    // 6 pixels is the smallest font size the test accepts.
    QVERIFY(counter->font().pixelSize() >= 6);
    // The window font is required only where it already fits; otherwise a smaller one is allowed.
    if (QFontMetrics(ui::windowFont()).horizontalAdvance(text) <= ui::textRoom(counter))
        QCOMPARE(counter->font(), ui::windowFont());
    // A short count later gets the window font back.
    f.window->navigator().setCounterText(QStringLiteral("#1 / 1"));
    QCOMPARE(counter->font(), ui::windowFont());
}

void TestRecordView::longValuesShowWholeAsTooltip()
{
    // The UNIX time never fits its box: its value is the tooltip. So is a reset count of ten
    // digits; a short value needs none.
    samplegen::BeaconFields b;
    b.unixTime = 1550059200;
    b.obcResets = 4294967295u;
    b.gyroNorm = 7;
    WindowFixture f;
    f.open({log("one.kss", stampFrame("2019-02-13 12:00:00") + beaconKiss(b))});
    // Text1(7) is the UNIX time and Text1(1) the OBC reset count, both ten digits; Text1(3), the
    // gyro norm of 7, gets no tooltip.
    QCOMPARE(f.named<QLineEdit>("Text1(7)")->toolTip(), QStringLiteral("1550059200"));
    QCOMPARE(f.named<QLineEdit>("Text1(1)")->toolTip(), QStringLiteral("4294967295"));
    QVERIFY(f.named<QLineEdit>("Text1(3)")->toolTip().isEmpty());
}

void TestRecordView::valuesShowWholeInTheirBoxes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text"); // of the first beacon; the second has short values
    QTest::newRow("UNIX Timestamp") << 7 << "1550059260";
    QTest::newRow("OBC Reset Count of ten digits") << 1 << "4294967295";
    QTest::newRow("Camera Current") << 19 << "65535";
    QTest::newRow("OBC Uptime") << 2 << "86399";
    QTest::newRow("EPS Board Temp, negative") << 11 << "-128";
}

void TestRecordView::valuesShowWholeInTheirBoxes()
{
    // As the counter does: the window font where the value fits, else the largest narrower or
    // smaller form in which it does; the box keeps its place and size.
    QFETCH(int, index);
    QFETCH(QString, text);
    // The first record carries richBeacon's values with a ten-digit UNIX time.
    samplegen::BeaconFields wide = richBeacon();
    wide.unixTime = 1550059260;
    samplegen::BeaconFields narrow;
    narrow.unixTime = 7;
    narrow.obcResets = 7;
    WindowFixture f;
    f.open({log("wide.kss", beaconKiss(wide) + beaconKiss(narrow))});
    auto *value = f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(index));
    // Kept to check that shrinking the font never moves or resizes the box.
    const QRect geometry = value->geometry();
    // Goes to record 1 explicitly before the text is checked.
    f.window->navigator().moveTo(1);
    QCOMPARE(value->text(), text);
    const int room = ui::textRoom(value);
    QVERIFY2(QFontMetrics(value->font()).horizontalAdvance(text) <= room,
             qPrintable(QStringLiteral("%1 px in %2 px")
                            .arg(QFontMetrics(value->font()).horizontalAdvance(text))
                            .arg(room)));
    QVERIFY(value->font().pixelSize() >= 6);
    if (QFontMetrics(ui::windowFont()).horizontalAdvance(text) <= room)
        QCOMPARE(value->font(), ui::windowFont());
    QCOMPARE(value->geometry(), geometry);
    // A short value later gets the window font back.
    f.window->navigator().moveTo(2);
    QCOMPARE(value->font(), ui::windowFont());
}

QTEST_MAIN(TestRecordView)
#include "tst_recordview.moc"
