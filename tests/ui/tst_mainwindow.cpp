// SPDX-License-Identifier: GPL-3.0-or-later

// The window as it stands after start-up: layout, captions, fonts, colours, menus, conf.ini; and
// what a screen reader is told of each control.

#include "UiTestSupport.h"

#include "ByteFieldCodec.h"
#include "decode/BeaconFormat.h"
#include "ui/MainMenu.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/RecordView.h"
#include "ui/ScreenshotCanvas.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>

#include <sys/stat.h>

using namespace torven;
using namespace torven::testing;

namespace {

// Line edits paint their typed text with QPalette::Text, while labels, group boxes and buttons use
// WindowText, so the role is picked by widget type to read the colour that is actually drawn.
QColor textColor(const QWidget *w)
{
    return w->palette().color(qobject_cast<const QLineEdit *>(w) ? QPalette::Text
                                                                 : QPalette::WindowText);
}

// Asks Qt's accessibility layer for the widget's interface and reads one text from it; a widget
// without an interface yields "(no interface)", so a comparison fails with a readable value
// instead of dereferencing null.
QString accessible(const QWidget *w, QAccessible::Text what)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
    return face ? face->text(what) : QStringLiteral("(no interface)");
}

// A line edit fills its field with QPalette::Base and other widgets with Window, so the role
// follows the widget type, as in textColor.
QColor background(const QWidget *w)
{
    return w->palette().color(qobject_cast<const QLineEdit *>(w) ? QPalette::Base
                                                                 : QPalette::Window);
}

} // namespace

// Each test builds its own WindowFixture, so no window state carries from one test to the next;
// only the log directory m_logs lives for the whole run.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test, so all fonts, colours and sizes checked below come from the
    // same look.
    void initTestCase() { applyLook(); }

    void windowFrame();
    void controls_data();
    void controls();
    void grid();
    void startUpState();
    void everyCaptionFits();
    void fonts();
    void menus();
    void canvasCoversClientArea();
    void confIniHidesScreenshotButton_data();
    void confIniHidesScreenshotButton();
    void fifoConfIniDoesNotStopTheStart();
    void codecNoticeShowsMessageBox();
    void accessibleTexts_data();
    void accessibleTexts();
    void accessibleTextsFollowTheView();

private:
    // Three beacons, 20, 21 and 22 C battery temperature, received a second apart.
    QString threeBeacons();
    // Holds the logs that threeBeacons writes; each call rewrites three.kss in the same directory.
    QTemporaryDir m_logs;
};

void TestMainWindow::windowFrame()
{
    WindowFixture f;
    ui::MainWindow &w = *f.window;
    QCOMPARE(w.objectName(), QStringLiteral("Form1"));
    // The title ends in three spaces, and they are part of the expected text; the next check
    // repeats that on the tail alone.
    QCOMPARE(w.windowTitle(), QStringLiteral("TORVEN-1 Telemetry Beacon Decoder (QX9ZZ)   "));
    QVERIFY(w.windowTitle().endsWith("QX9ZZ)   "));
    // 688 by 504 is the client size that canvasCoversClientArea later expects the screenshot
    // canvas and its image to match.
    QCOMPARE(w.centralWidget()->size(), QSize(688, 504));
    // Fixed size: the user cannot resize; minimise and close, no maximise.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    // Uses the background helper, so for the central widget this reads the Window role.
    QCOMPARE(background(w.centralWidget()), QColor(240, 240, 240));
    QVERIFY(!w.windowIcon().isNull());
    // The icon must offer a 64 by 64 pixmap, not just some size.
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(64, 64)));
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName"); // "client" is the window's client area
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");

    // The row name doubles as the object name looked up in controls, so each control gets one row.
    auto row = [](const char *name, const char *parent, QRect g, const char *text, bool shown) {
        QTest::newRow(name) << QString(name) << QString(parent) << g << QString(text) << shown;
    };
    row("Frame2", "client", {8, 8, 673, 153}, "Beacon", true);
    row("Label1", "client", {16, 168, 121, 17}, "", true);
    row("Label7", "client", {152, 168, 105, 17}, "", true);
    row("Label4", "client", {264, 168, 217, 17}, "", true);
    row("Label5", "client", {496, 168, 57, 17}, "RX Time:", true);
    row("Label6", "client", {560, 168, 129, 17}, "", true);
    row("Frame1", "client", {8, 192, 673, 273}, "", true);
    row("MSChart1", "Frame1", {8, 16, 657, 249}, "", true);
    row("Check1", "Frame1", {640, 256, 25, 17}, "B", true);
    row("Command1", "client", {8, 472, 33, 21}, "S", true);
    row("Text4", "client", {48, 472, 457, 19}, "", true);
    row("Text2", "client", {520, 472, 65, 19}, "", true);
    row("HScroll1", "client", {592, 472, 89, 25}, "", true);
    // These three sit outside the 688 by 504 client area and are not shown; Picture2 takes its
    // full-area geometry only once the window is shown.
    row("List4", "client", {0, 536, 689, 121}, "", false);
    row("List3", "client", {784, 24, 177, 134}, "", false);
    row("Picture2", "client", {784, 168, 73, 41}, "", false); // before the first resize
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, shown);

    WindowFixture f;
    auto *w = f.named<QWidget>(name);
    QVERIFY2(w, qPrintable(name));
    // The central widget's object name must be "client" for the rows that give it as parent.
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isVisibleTo(f.window.get()), shown);
    QString actual;
    // The caption is read by the first matching type in this order; chart and scroll bar match
    // none, so their expected text must be empty.
    if (auto *box = qobject_cast<QGroupBox *>(w))
        actual = box->title();
    else if (auto *label = qobject_cast<QLabel *>(w))
        actual = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        actual = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        actual = edit->text();
    QCOMPARE(actual, text);
    // Only labels are checked for plain text, so a received string with markup is shown as typed.
    if (auto *label = qobject_cast<QLabel *>(w))
        QCOMPARE(label->textFormat(), Qt::PlainText); // beacon texts never become markup
}

void TestMainWindow::grid()
{
    // Each of lines[8][3]'s rows is one grid line, each column one of the three columns at lefts;
    // -1 marks an empty cell, so the last line holds parameter 21 alone.
    WindowFixture f;
    // Cells by line; lines 5 to 7 hold their first two indices swapped.
    const int lines[8][3] = {{0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},
                             {13, 12, 14}, {16, 15, 17}, {19, 18, 20}, {21, -1, -1}};
    const int lefts[3] = {8, 232, 456};
    int seen = 0;
    for (int line = 0; line < 8; ++line) {
        for (int cell = 0; cell < 3; ++cell) {
            const int i = lines[line][cell];
            if (i < 0)
                continue;
            ++seen;
            const QPoint at(lefts[cell], 16 + 16 * line);
            auto *option = f.named<QRadioButton>(QStringLiteral("Option1(%1)").arg(i));
            auto *value = f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(i));
            auto *unit = f.named<QLabel>(QStringLiteral("Label2(%1)").arg(i));
            QVERIFY(option && value && unit);
            QCOMPARE(option->parentWidget()->objectName(), QStringLiteral("Frame2"));
            QCOMPARE(option->geometry(), QRect(at, QSize(121, 17)));
            QCOMPARE(value->geometry(), QRect(at + QPoint(128, 0), QSize(49, 19)));
            QCOMPARE(unit->geometry(), QRect(at + QPoint(184, 0), QSize(25, 17)));
            // Captions and units are compared against kParameterTable at the same index, so the
            // grid and the table must list parameters in one order.
            const ParameterInfo &info = kParameterTable[std::size_t(i)];
            QCOMPARE(option->text(), QString::fromLatin1(info.caption));
            QCOMPARE(unit->text(), QString::fromLatin1(info.unit));
            QVERIFY(value->isReadOnly());
            QCOMPARE(background(value), QColor(240, 240, 240));
        }
    }
    // 7 full lines of three plus the lone last cell give 22 cells, which must equal
    // kParameterCount.
    QCOMPARE(seen, kParameterCount);
    // Value boxes must draw their text in black.
    QCOMPARE(f.named<QLineEdit>("Text1(1)")->palette().color(QPalette::Text), QColor(0, 0, 0));
}

void TestMainWindow::startUpState()
{
    WindowFixture f;
    // At start every value box is empty and no option is checked, even though the chart already
    // has parameter 0 selected, as checked further down.
    for (int i = 0; i < kParameterCount; ++i) {
        QVERIFY(f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->text().isEmpty());
        QVERIFY(!f.named<QRadioButton>(QStringLiteral("Option1(%1)").arg(i))->isChecked());
    }
    for (const char *name : {"Label1", "Label4", "Label6", "Label7"})
        QVERIFY(f.named<QLabel>(name)->text().isEmpty());
    for (const char *name : {"Text2", "Text4"}) {
        auto *box = f.named<QLineEdit>(name);
        QVERIFY(box->text().isEmpty());
        QVERIFY(box->isReadOnly());
        QVERIFY(!box->hasFrame());
    }
    QCOMPARE(f.named<QLineEdit>("Text4")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(f.named<QLineEdit>("Text2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QVERIFY(f.named<QGroupBox>("Frame1")->title().isEmpty());
    // Check1 starts checked, so the chart starts as bars; accessibleTexts relies on that for its
    // "Bars of beacons" description.
    QVERIFY(f.named<QCheckBox>("Check1")->isChecked());
    QCOMPARE(f.window->parameterChart().selectedParameter(), 0);

    // The navigator counts beacons from 1 and moves one beacon per step or page; without tracking,
    // a drag changes its value only on release.
    auto *nav = f.named<QScrollBar>("HScroll1");
    QCOMPARE(nav->orientation(), Qt::Horizontal);
    QCOMPARE(nav->minimum(), 1);
    QCOMPARE(nav->value(), 1);
    QCOMPARE(nav->singleStep(), 1);
    QCOMPARE(nav->pageStep(), 1);
    QVERIFY(!nav->hasTracking());
    QCOMPARE(f.window->session().records.recordCount(), 0);
    QVERIFY(f.window->session().currentLogPath.isEmpty());

    // conf.ini absent: the defaults.
    QCOMPARE(f.window->settings().imageDirectory, f.programDir.path() + "/");
    QVERIFY(f.named<QPushButton>("Command1")->isVisibleTo(f.window.get()));
}

void TestMainWindow::everyCaptionFits()
{
    WindowFixture f;
    // The window is shown and exposed first so that visibility and the style's metrics are those
    // of a real window.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const auto widgets = f.window->findChildren<QWidget *>();
    int checked = 0;
    for (QWidget *w : widgets) {
        if (!w->isVisible())
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w);
            button && !button->text().isEmpty()) {
            // The room the style leaves the caption beside its indicator, or inside the button.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // A push button keeps 4 pixels of margin; radio buttons and check boxes instead get
            // the width the style leaves beside their indicator.
            int room = button->width() - 4;
            if (qobject_cast<QRadioButton *>(button))
                room = button->style()
                           ->subElementRect(QStyle::SE_RadioButtonContents, &option, button)
                           .width();
            else if (qobject_cast<QCheckBox *>(button))
                room = button->style()
                           ->subElementRect(QStyle::SE_CheckBoxContents, &option, button)
                           .width();
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room,
                     qPrintable(button->objectName() + ": " + button->text()));
            QVERIFY2(button->fontMetrics().height() <= button->height(),
                     qPrintable(button->objectName()));
            ++checked;
        } else if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName() + ": " + label->text()));
            ++checked;
        }
    }
    // 22 options, the 16 units with text, "RX Time:", "B" and "S" make 41 captions; if a control
    // is added or a caption emptied, this count must change with it.
    QCOMPARE(checked, 22 + 16 + 1 + 2); // options, units, "RX Time:", "B" and "S"

    // The frames' captions, and the longest caption a chart frame gets.
    auto *beacon = f.named<QGroupBox>("Frame2");
    // Frame2's title must stay below 100 pixels, and the longest chart caption must fit within
    // half of Frame1's width.
    QVERIFY(QFontMetrics(beacon->font()).horizontalAdvance(beacon->title()) < 100);
    auto *chartFrame = f.named<QGroupBox>("Frame1");
    QVERIFY(QFontMetrics(chartFrame->font()).horizontalAdvance("EPS Total Sys Curr (mA)") <
            chartFrame->width() / 2);
}

void TestMainWindow::fonts()
{
    WindowFixture f;
    // One expected font per control: its pixel size and whether it is bold.
    struct Expect
    {
        const char *name;
        int pixels;
        bool bold;
    };
    const Expect expected[] = {
        {"Option1(0)", 11, false}, {"Text1(5)", 11, false}, {"Label2(2)", 11, false},
        {"Label1", 11, true},      {"Label6", 11, true},    {"Label7", 11, false},
        {"Label4", 11, false},     {"Frame2", 11, true},    {"Frame1", 13, true},
        {"Check1", 11, false},     {"Command1", 11, false}, {"Text4", 11, false},
        {"Text2", 11, false},
    };
    for (const Expect &e : expected) {
        const QFont font = f.named<QWidget>(e.name)->font();
        QCOMPARE(font.pixelSize(), e.pixels);
        QCOMPARE(font.bold(), e.bold);
        // The face asked for is installed, not a silent fallback.
        QCOMPARE(QFontInfo(font).family(), ui::sansFamily());
    }
    // Label1 is drawn in dark blue, the status line Text4 in grey on the light grey background,
    // and Frame2's title in grey.
    QCOMPARE(textColor(f.named<QLabel>("Label1")), QColor(0, 0, 192));
    QCOMPARE(textColor(f.named<QLineEdit>("Text4")), QColor(128, 128, 128));
    QCOMPARE(background(f.named<QLineEdit>("Text4")), QColor(240, 240, 240));
    QCOMPARE(f.named<QWidget>("Frame2")->palette().color(QPalette::WindowText),
             QColor(128, 128, 128));
}

void TestMainWindow::menus()
{
    WindowFixture f;
    const QList<QAction *> bar = f.window->menuBar()->actions();
    // The bar has exactly three entries: two menus and the Info command.
    QCOMPARE(bar.size(), 3);
    // Each caption carries a mnemonic (Alt+F, Alt+T, Alt+I) and reads as it always has.
    QCOMPARE(bar.at(0)->text(), QStringLiteral("&File"));
    QCOMPARE(bar.at(0)->menu()->objectName(), QStringLiteral("MnuFile"));
    QCOMPARE(bar.at(1)->text(), QStringLiteral("&TLM File"));
    QCOMPARE(bar.at(1)->menu()->objectName(), QStringLiteral("MnuSettings"));
    // "Info" is a command of its own on the bar, with no items; F1 gives it too.
    QCOMPARE(bar.at(2)->text(), QStringLiteral("&Info"));
    QCOMPARE(bar.at(2)->objectName(), QStringLiteral("MnuInfo"));
    QCOMPARE(bar.at(2)->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(!bar.at(2)->menu());
    QCOMPARE(visibleCaption(bar.at(0)->text()), QStringLiteral("File"));
    QCOMPARE(visibleCaption(bar.at(1)->text()), QStringLiteral("TLM File"));
    QCOMPARE(visibleCaption(bar.at(2)->text()), QStringLiteral("Info"));

    // Renders a menu as lines of "objectName=caption", plus its shortcut if it has one; an item
    // that opens a submenu is named by the submenu, separators read "---", and hidden items end in
    // " (hidden)", e.g. "MnuGoToBeacon=Go to beacon… Ctrl+G".
    auto items = [](QAction *menu) {
        QStringList out;
        for (QAction *a : menu->menu()->actions()) {
            if (a->isSeparator()) {
                out << "---";
                continue;
            }
            QString line = (a->menu() ? a->menu()->objectName() : a->objectName()) + "=" +
                           visibleCaption(a->text());
            if (!a->shortcut().isEmpty())
                line += " " + a->shortcut().toString();
            out << line + (a->isVisible() ? "" : " (hidden)");
        }
        return out;
    };
    QCOMPARE(items(bar.at(0)),
             (QStringList{"MenuFileOpen=Open Kissfile Ctrl+O", "MnuRecentBatches=Recent batches",
                          "MnuReadStandardFraming=Read Again with Standard KISS Framing",
                          "MnuOpenServerlog=Open Serverlog (hidden)",
                          "MnuConnectServer=Connect to KISS Server…",
                          "MnuConnectSerial=Connect to Serial TNC…", "MnuDisconnect=Disconnect",
                          "MnuStation=Station…", "MnuForwarding=Forwarding…",
                          "MnuStopReading=Stop Reading Esc", "MnuGoToBeacon=Go to beacon… Ctrl+G",
                          "MnuFrames=Frames… Ctrl+L", "MnuChartBars=Chart as Bars Ctrl+B",
                          "MnuTrends=Trends… Ctrl+T", "---", "MenuFileExit=Exit Ctrl+Q"}));
    QCOMPARE(items(bar.at(1)),
             (QStringList{"WriteCSVFile=Write CSV File", "WriteTLMFile=Write TLM File",
                          "MnuScreenshot=Save Screenshot Ctrl+S"}));

    // No two items of one menu share a mnemonic.
    for (QAction *entry : bar) {
        // Info has no menu, so only File and TLM File are checked.
        if (!entry->menu())
            continue;
        QSet<QKeySequence> seen;
        for (QAction *a : entry->menu()->actions()) {
            if (a->isSeparator())
                continue;
            // QKeySequence::mnemonic gives the Alt key marked with & in the text, or an empty
            // sequence if none is marked; every item, hidden ones included, must have one and no
            // two may share it.
            const QKeySequence m = QKeySequence::mnemonic(a->text());
            QVERIFY2(!m.isEmpty() && !seen.contains(m), qPrintable(a->text()));
            seen.insert(m);
        }
    }
}

void TestMainWindow::canvasCoversClientArea()
{
    WindowFixture f;
    auto *canvas = f.named<ui::ScreenshotCanvas>("Picture2");
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // Once shown, the canvas covers the client area exactly, stays hidden, and holds an image of
    // the same size.
    QCOMPARE(canvas->geometry(), QRect(0, 0, 688, 504));
    QVERIFY(!canvas->isVisible());
    QCOMPARE(canvas->image().size(), QSize(688, 504));
}

void TestMainWindow::confIniHidesScreenshotButton_data()
{
    QTest::addColumn<QByteArray>("confIni");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("imageDirectory"); // empty: the default
    // Key and value are matched without regard to case or the spaces around "=", and CRLF endings
    // are accepted.
    QTest::newRow("SCREENSHOT=NO") << QByteArray("SCREENSHOT=NO\n") << false << QString();
    QTest::newRow("screenshot = yes") << QByteArray("screenshot = yes\r\n") << true << QString();
    QTest::newRow("IMAGE_PATH") << QByteArray("IMAGE_PATH=/tmp/Shots/\r\n") << true
                                << QString("/tmp/Shots/");
}

void TestMainWindow::confIniHidesScreenshotButton()
{
    QFETCH(QByteArray, confIni);
    QFETCH(bool, shown);
    QFETCH(QString, imageDirectory);
    // The fixture is built from these conf.ini bytes rather than the default of no file.
    WindowFixture f(confIni);
    QCOMPARE(f.named<QPushButton>("Command1")->isVisibleTo(f.window.get()), shown);
    // Its menu item (and so its key) goes with it.
    QCOMPARE(f.named<QAction>("MnuScreenshot")->isVisible(), shown);
    QCOMPARE(f.window->settings().imageDirectory,
             imageDirectory.isEmpty() ? f.programDir.path() + "/" : imageDirectory);
}

void TestMainWindow::fifoConfIniDoesNotStopTheStart()
{
    // Opening a FIFO without a writer blocks; the window must come up all the same.
    QTemporaryDir dir;
    // A FIFO named conf.ini, with mode 0600 and no writer, stands where the settings file is read.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("conf.ini")).constData(), 0600) == 0);
    // The window is built directly, not through WindowFixture, so that its self-contained location
    // is the directory holding the FIFO.
    ui::MainWindow window(config::Locations::selfContained(dir.path()),
                          std::make_unique<ScriptedDialog>(), std::make_unique<FakeLauncher>());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.findChild<QPushButton *>("Command1")->isVisible());
    QCOMPARE(window.settings().imageDirectory, dir.path() + "/");
    // The window starts with the defaults (button shown, image directory with a trailing slash)
    // and records exactly one settings problem.
    QCOMPARE(window.settingsProblems().size(), 1);
}

void TestMainWindow::codecNoticeShowsMessageBox()
{
    WindowFixture f;
    MessageBoxWatcher watcher;
    // The watcher is armed before the call so it catches the message box that AssembleInteger's
    // notice raises.
    watcher.arm();
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // With these arguments and a one-byte slot, AssembleInteger returns -1.0 and raises one box
    // with its range message, the program title and a single button.
    QCOMPARE(AssembleInteger(SlotBytes{bytes, 1}, 3, 2, true), -1.0);
    QCOMPARE(watcher.seen, 1);
    QCOMPARE(watcher.text, QString::fromLatin1(kAssembleRangeMessage));
    QCOMPARE(watcher.title, ui::programTitle());
    QCOMPARE(watcher.buttons, 1);
    // Without a window, nobody shows it.
    f.window.reset();
    watcher.arm();
    AssembleInteger(SlotBytes{bytes, 1}, 3, 2, true);
    QTest::qWait(20);
    QCOMPARE(watcher.seen, 1);
}

QString TestMainWindow::threeBeacons()
{
    QByteArray log;
    for (int i = 0; i < 3; ++i) {
        samplegen::BeaconFields b;
        // All three beacons carry the same UNIX time, so the line chart later shows 1550059260 to
        // 1550059260.
        b.unixTime = 1550059260;
        // The byte rises by one per beacon, which gives the 20, 21 and 22 C readings the
        // accessible texts expect.
        b.temperatures[2] = static_cast<std::uint8_t>(128 + 20 + i);
        // One digit appended to "12:00:0" gives the seconds 00, 01 and 02, so this stamp works
        // only for fewer than ten beacons.
        log += stampFrame(QByteArray("2019-02-13 12:00:0") + char('0' + i)) + beaconKiss(b);
    }
    const QString path = m_logs.filePath(QStringLiteral("three.kss"));
    writeFile(path, log);
    return path;
}

void TestMainWindow::accessibleTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // A "*" in either column skips that comparison in accessibleTexts.
    QTest::addColumn<QString>("description"); // "*": not compared
    QTest::addColumn<QString>("value");       // "*": not compared

    // Beacon 2 of 3 shown, Battery Temperature charted.
    auto row = [](const char *control, const char *name, const char *description,
                  const char *value = "*") {
        // Names and descriptions are read as UTF-8; the row name is again the control's object
        // name.
        QTest::newRow(control) << QString(control) << QString::fromUtf8(name)
                               << QString::fromUtf8(description) << QString(value);
    };
    // Each value box by its parameter (not by its frame, "Beacon"), holding the value and unit.
    row("Text1(10)", "Battery Temperature", "21 C", "21");
    row("Text1(7)", "UNIX Timestamp", "1550059260 s", "1550059260");
    row("Text1(1)", "OBC Reset Count", "0", "0");
    row("Text1(0)", "OBC Mode", "NORM", "NORM");
    row("Option1(10)", "Battery Temperature", "*");
    row("Label2(10)", "C", "Unit of Battery Temperature");
    row("Label2(1)", "No unit", "Unit of OBC Reset Count");
    // "Bars" follows from Check1 being checked at start, and the range covers the three stored
    // temperatures.
    row("MSChart1", "Trend chart of Battery Temperature",
        "Bars of beacons 1 to 3 of 3, values 20 to 22 C");
    row("HScroll1", "Beacon navigator", "Beacon 2 of 3", "2");
    row("Text2", "Beacon 2 of 3", "The beacon shown and how many there are");
    row("Check1", "Chart as bars", "Checked: the chart shows bars; cleared: a line");
    row("Command1", "Save screenshot",
        "Saves a picture of the window and turns it into a PNG file");
    row("Text4", "Status line", "*");
    row("Label6", "2019-02-13 12:00:01", "Reception time");
    // The call signs are compared verbatim, padding spaces included.
    row("Label1", "CQ    -> TORV1 ", "Call signs");
}

void TestMainWindow::accessibleTexts()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, value);
    // The default locale is fixed so that numbers in the accessible texts are formatted the same
    // on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WindowFixture f;
    f.open({threeBeacons()});
    // Parameter 10 is chosen before moving to beacon 2, so the chart and value texts describe
    // Battery Temperature at the middle beacon.
    f.window->recordView().option(10)->click();
    f.window->navigator().moveTo(2);

    auto *w = f.named<QWidget>(control);
    QVERIFY(w);
    QCOMPARE(accessible(w, QAccessible::Name), name);
    if (description != "*")
        QCOMPARE(accessible(w, QAccessible::Description), description);
    if (value != "*")
        QCOMPARE(accessible(w, QAccessible::Value), value);
}

void TestMainWindow::accessibleTextsFollowTheView()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WindowFixture f;
    // Before any beacon: nothing to tell.
    QCOMPARE(accessible(f.named<QWidget>("Text2"), QAccessible::Name),
             QStringLiteral("No beacons"));
    QCOMPARE(accessible(f.named<QWidget>("MSChart1"), QAccessible::Description),
             QStringLiteral("No beacons"));
    // Before any beacon is read, a value box has no description at all.
    QVERIFY(accessible(f.named<QWidget>("Text1(10)"), QAccessible::Description).isEmpty());

    f.open({threeBeacons()});
    f.window->recordView().option(10)->click();
    // Another beacon: the value box, the counter and the navigator tell it.
    f.window->navigator().moveTo(3);
    QCOMPARE(accessible(f.named<QWidget>("Text1(10)"), QAccessible::Description),
             QStringLiteral("22 C"));
    QCOMPARE(accessible(f.named<QWidget>("Text2"), QAccessible::Name),
             QStringLiteral("Beacon 3 of 3"));
    QCOMPARE(accessible(f.named<QWidget>("HScroll1"), QAccessible::Description),
             QStringLiteral("Beacon 3 of 3"));

    // Another parameter, a line: the chart's name and description follow.
    f.window->recordView().option(7)->click();
    QCOMPARE(accessible(f.named<QWidget>("MSChart1"), QAccessible::Name),
             QStringLiteral("Trend chart of UNIX Timestamp"));
    // The chart starts as bars, so triggering the item switches it to a line and the description
    // begins with "Line".
    f.named<QAction>("MnuChartBars")->trigger();
    QCOMPARE(accessible(f.named<QWidget>("MSChart1"), QAccessible::Description),
             QStringLiteral("Line of beacons 1 to 3 of 3, values 1550059260 to 1550059260 s"));
}

// QTEST_MAIN supplies main: it creates the application object and runs each private slot as a
// test, with the _data slots feeding their rows.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
