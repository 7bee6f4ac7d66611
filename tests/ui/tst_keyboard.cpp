// SPDX-License-Identifier: GPL-3.0-or-later

// The window's keys: the beacon and parameter keys with the focus anywhere, the tab order, the
// menu shortcuts and mnemonics, and "Go to beacon…".

#include "UiTestSupport.h"

#include "ui/AboutCommand.h"
#include "ui/GoToBeaconCommand.h"
#include "ui/InfoWindow.h"
#include "ui/KeyboardMap.h"
#include "ui/Navigator.h"
#include "ui/ParameterChart.h"
#include "ui/RecordView.h"
#include "ui/TrendChart.h"
#include "ui/WindowStyle.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// Beacons with a text time stamp each, `first` to `first + n - 1` seconds after hh:mm:00.
QByteArray stampedBeacons(const QString &day, const QString &hourMinute, int n, int first = 0)
{
    QByteArray log;
    for (int i = 0; i < n; ++i) {
        log += stampFrame(QStringLiteral("%1 %2:%3")
                              .arg(day, hourMinute)
                              .arg(first + i, 2, 10, QChar('0'))
                              .toLatin1());
        log += beaconKiss({});
    }
    return log;
}

// The menus closed, the window active again. The offscreen platform leaves no window active once
// a popup closes, where a window manager gives the activation back to the window.
bool backFromMenus(QWidget &window)
{
    if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }))
        return false;
    QTest::qWait(50);
    window.activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void keyMap_data();
    void keyMap();
    void keysWithoutBeacons();
    void tabOrder();
    void shortcuts_data();
    void shortcuts();
    void menuBarKeepsItsArrows();
    void escapeOutOfAMenu_data();
    void escapeOutOfAMenu();
    void mnemonicUnderlineWhileAltIsHeld();
    void focusMarks_data();
    void focusMarks();

    void goTo_data();
    void goTo();
    void goToDialog();

private:
    // A shown, active window holding `count` beacons.
    std::unique_ptr<WindowFixture> activeWindow(int count);

    QTemporaryDir m_logs;
};

void TestKeyboard::initTestCase()
{
    applyLook();
}

std::unique_ptr<WindowFixture> TestKeyboard::activeWindow(int count)
{
    auto f = std::make_unique<WindowFixture>();
    if (count > 0) {
        const QString path = m_logs.filePath(QStringLiteral("%1.kss").arg(count));
        writeFile(path, beaconLog(count));
        f->open({path});
    }
    f->window->show();
    f->window->activateWindow();
    if (!QTest::qWaitForWindowActive(f->window.get()))
        return {};
    return f;
}

void TestKeyboard::keyMap_data()
{
    QTest::addColumn<QString>("focus"); // object name; empty: the window itself
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("fromBeacon");
    QTest::addColumn<int>("fromParameter"); // clicked before the key
    QTest::addColumn<int>("toBeacon");
    QTest::addColumn<int>("toParameter");

    // 25 beacons. Parameters down the grid's columns: 0 3 6 9 13 16 19 21 | 1 4 7 10 12 15 18 |
    // 2 5 8 11 14 17 20.
    const int right = Qt::Key_Right, left = Qt::Key_Left, up = Qt::Key_Up, down = Qt::Key_Down;
    QTest::newRow("Right on the navigator") << "HScroll1" << right << 5 << 3 << 6 << 3;
    QTest::newRow("Right after a parameter click") << "Option1(3)" << right << 5 << 3 << 6 << 3;
    QTest::newRow("Left after a parameter click") << "Option1(3)" << left << 5 << 3 << 4 << 3;
    QTest::newRow("Left from a value box") << "Text1(5)" << left << 5 << 3 << 4 << 3;
    QTest::newRow("Right from the status line") << "Text4" << right << 5 << 3 << 6 << 3;
    QTest::newRow("Right without a focus") << "" << right << 5 << 3 << 6 << 3;
    QTest::newRow("Page Down from B") << "Check1" << int(Qt::Key_PageDown) << 5 << 3 << 15 << 3;
    QTest::newRow("Page Down near the end")
        << "Check1" << int(Qt::Key_PageDown) << 20 << 3 << 25 << 3;
    QTest::newRow("Page Up near the start")
        << "Command1" << int(Qt::Key_PageUp) << 5 << 3 << 1 << 3;
    QTest::newRow("Home from S") << "Command1" << int(Qt::Key_Home) << 9 << 3 << 1 << 3;
    QTest::newRow("End from a parameter") << "Option1(3)" << int(Qt::Key_End) << 9 << 3 << 25 << 3;
    QTest::newRow("Left at the first beacon") << "HScroll1" << left << 1 << 3 << 1 << 3;
    QTest::newRow("Right at the last beacon") << "HScroll1" << right << 25 << 3 << 25 << 3;
    QTest::newRow("Down after a parameter click") << "Option1(3)" << down << 5 << 3 << 5 << 6;
    QTest::newRow("Up on the navigator") << "HScroll1" << up << 5 << 3 << 5 << 0;
    QTest::newRow("Down from a value box") << "Text1(0)" << down << 5 << 13 << 5 << 16;
    QTest::newRow("Down at a column's foot") << "HScroll1" << down << 5 << 21 << 5 << 1;
    QTest::newRow("Up at a column's head") << "HScroll1" << up << 5 << 2 << 5 << 18;
    QTest::newRow("Up at the first parameter") << "Option1(0)" << up << 5 << 0 << 5 << 0;
    QTest::newRow("Down at the last parameter") << "Option1(20)" << down << 5 << 20 << 5 << 20;
}

void TestKeyboard::keyMap()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, fromBeacon);
    QFETCH(int, fromParameter);
    QFETCH(int, toBeacon);
    QFETCH(int, toParameter);

    const auto f = activeWindow(25);
    QVERIFY(f);
    ui::MainWindow &w = *f->window;
    w.recordView().option(fromParameter)->click();
    w.navigator().moveTo(fromBeacon);
    QWidget *target = focus.isEmpty() ? static_cast<QWidget *>(&w) : f->named<QWidget>(focus);
    QVERIFY(target);
    if (focus.isEmpty()) {
        if (QWidget *had = QApplication::focusWidget())
            had->clearFocus();
    } else {
        target->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
    }

    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(w.navigator().position(), toBeacon);
    QCOMPARE(f->named<QLineEdit>("Text2")->text(), QStringLiteral("#%1 / 25").arg(toBeacon));
    // The parameter is chosen as a click would choose it: checked, charted, highlighted.
    QVERIFY(w.recordView().option(toParameter)->isChecked());
    QCOMPARE(w.parameterChart().selectedParameter(), toParameter);
    // Focus on an option follows the chosen one; elsewhere it stays where it was.
    if (qobject_cast<QRadioButton *>(target) && toParameter != fromParameter)
        QCOMPARE(QApplication::focusWidget(), w.recordView().option(toParameter));
    else if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget(), target);
}

void TestKeyboard::keysWithoutBeacons()
{
    const auto f = activeWindow(0);
    QVERIFY(f);
    auto *nav = f->named<QScrollBar>("HScroll1");
    nav->setFocus();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Home})
        QTest::keyClick(nav, key);
    QCOMPARE(nav->value(), 1);
    QVERIFY(f->named<QLineEdit>("Text2")->text().isEmpty());
    // Down chooses the first parameter, as clicking it would; with no beacon the view shows none.
    QTest::keyClick(nav, Qt::Key_Down);
    QVERIFY(f->named<QRadioButton>("Option1(0)")->isChecked());
    QVERIFY(f->named<QLineEdit>("Text1(0)")->text().isEmpty());
}

void TestKeyboard::tabOrder()
{
    const auto f = activeWindow(3);
    QVERIFY(f);
    auto tabs = [&](int n) {
        QStringList seen;
        for (int i = 0; i < n; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        return seen;
    };
    // After a batch parameter 3 is chosen: the option group is one stop, at it.
    f->named<QWidget>("Command1")->setFocus(Qt::TabFocusReason);
    QCOMPARE(tabs(5), (QStringList{"Option1(3)", "HScroll1", "MSChart1", "Check1", "Command1"}));
    f->window->recordView().option(14)->click();
    QCOMPARE(tabs(2), (QStringList{"Option1(14)", "HScroll1"}));
    // A value box takes the focus on a click, for copying, but is no tab stop.
    QCOMPARE(f->named<QLineEdit>("Text1(4)")->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(f->named<QLineEdit>("Text4")->focusPolicy(), Qt::ClickFocus);

    // A window where nothing was chosen yet starts the group at its first option.
    const auto fresh = activeWindow(0);
    QVERIFY(fresh);
    fresh->named<QWidget>("Command1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Option1(0)"));
}

void TestKeyboard::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << "dialog";
    QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "info";
    QTest::newRow("Alt+I") << QKeySequence(Qt::ALT | Qt::Key_I) << "info";
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "closed";
    QTest::newRow("Ctrl+B") << QKeySequence(Qt::CTRL | Qt::Key_B) << "line";
    QTest::newRow("Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << "screenshot";
}

void TestKeyboard::shortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, effect);
    const auto f = activeWindow(3);
    QVERIFY(f);
    // From a control that has keys of its own.
    f->named<QWidget>("HScroll1")->setFocus();
    const int calls = f->dialog->calls;
    QTest::keySequence(f->window.get(), keys);
    if (effect == "dialog") {
        QCOMPARE(f->dialog->calls, calls + 1);
    } else if (effect == "info") {
        QTRY_VERIFY(f->window->aboutCommand().window());
        QVERIFY(f->window->aboutCommand().window()->isVisible());
        f->window->aboutCommand().window()->close();
    } else if (effect == "line") {
        // As a click on "B" would; the box and the menu item always agree.
        auto *bars = f->named<QCheckBox>("Check1");
        auto *item = f->named<QAction>("MnuChartBars");
        QCOMPARE(f->window->parameterChart().chart()->kind(), ui::TrendChart::Kind::Line);
        QVERIFY(!bars->isChecked());
        QVERIFY(!item->isChecked());
        bars->click();
        QCOMPARE(f->window->parameterChart().chart()->kind(), ui::TrendChart::Kind::Bars);
        QVERIFY(item->isChecked());
    } else if (effect == "screenshot") {
        // As "S" would: a picture of the window, named after the log.
        QTRY_VERIFY(f->named<QLineEdit>("Text4")->toolTip().contains(QStringLiteral("3.bmp")) ||
                    f->named<QLineEdit>("Text4")->toolTip().contains(QStringLiteral("3.png")));
    } else {
        QTRY_VERIFY(!f->window->isVisible());
    }
}

void TestKeyboard::menuBarKeepsItsArrows()
{
    // Alt+F opens the File menu; in it the arrows are the menu's, not the beacons'.
    const auto f = activeWindow(10);
    QVERIFY(f);
    f->window->navigator().moveTo(5);
    QTest::keyClick(f->window.get(), Qt::Key_F, Qt::AltModifier);
    QMenu *file = f->named<QMenu>("MnuFile");
    QTRY_VERIFY(file->isVisible());
    QTest::keyClick(file, Qt::Key_Right);
    QTest::keyClick(file, Qt::Key_Down);
    QCOMPARE(f->window->navigator().position(), 5);
    // Escape closes the menu and leaves the bar (escapeOutOfAMenu): Right steps the beacons.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QVERIFY(backFromMenus(*f->window));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f->window.get(),
                    Qt::Key_Right);
    QCOMPARE(f->window->navigator().position(), 6);
}

void TestKeyboard::escapeOutOfAMenu_data()
{
    QTest::addColumn<QString>("focus"); // before the menu opened; empty: none
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("from the navigator") << "HScroll1" << false;
    QTest::newRow("from a parameter") << "Option1(3)" << false;
    QTest::newRow("without a focus") << "" << false;
    QTest::newRow("opened by a click") << "HScroll1" << true;
}

void TestKeyboard::escapeOutOfAMenu()
{
    // One Escape closes the menu and gives the arrow keys back to the beacons, with the focus
    // where it was.
    QFETCH(QString, focus);
    QFETCH(bool, byMouse);
    const auto f = activeWindow(10);
    QVERIFY(f);
    ui::MainWindow &w = *f->window;
    w.navigator().moveTo(5);
    QWidget *before = focus.isEmpty() ? nullptr : f->named<QWidget>(focus);
    if (before)
        before->setFocus(Qt::TabFocusReason);
    else if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    QMenuBar *bar = w.menuBar();
    if (byMouse)
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(bar->actions().at(1)).center());
    else
        QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QVERIFY(backFromMenus(w));
    // Where nothing had the focus, the window's first control may get it back on activation.
    if (before)
        QCOMPARE(QApplication::focusWidget(), before);
    QVERIFY(QApplication::focusWidget() != bar);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Right);
    QCOMPARE(w.navigator().position(), 6);
}

void TestKeyboard::mnemonicUnderlineWhileAltIsHeld()
{
    const auto f = activeWindow(0);
    QVERIFY(f);
    QMenuBar *bar = f->window->menuBar();
    QStyle *style = bar->style();
    // At rest the bar reads exactly "File  TLM File  Info"; Alt shows which letter opens what.
    QCOMPARE(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, bar), 0);
    QTest::keyPress(f->window.get(), Qt::Key_Alt);
    QCOMPARE(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, bar), 1);
    QTest::keyRelease(f->window.get(), Qt::Key_Alt);
    QCOMPARE(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, bar), 0);
    // An open menu always shows its letters.
    QCOMPARE(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, f->named<QMenu>("MnuFile")),
             1);
}

void TestKeyboard::focusMarks_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("navigator") << "HScroll1";
    QTest::newRow("chart") << "MSChart1";
}

void TestKeyboard::focusMarks()
{
    // A keyboard user sees where the keys go; without the focus the control looks as before.
    QFETCH(QString, name);
    const auto f = activeWindow(10);
    QVERIFY(f);
    auto *control = f->named<QWidget>(name);
    f->named<QWidget>("Command1")->setFocus(Qt::TabFocusReason);
    const QImage without = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QVERIFY(control->hasFocus());
    QVERIFY(control->grab().toImage() != without);
    f->named<QWidget>("Command1")->setFocus(Qt::TabFocusReason);
    QCOMPARE(control->grab().toImage(), without);
}

void TestKeyboard::goTo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");    // the beacon on screen before
    QTest::addColumn<int>("expected"); // the beacon after; 0: a problem, the navigator stays
    QTest::addColumn<QString>("problem");

    // Beacons 1-2 without a time; 3-12 at 2019-02-13 12:00:00..09 (a.kss); 13-17 a day earlier,
    // 2019-02-12 08:00:00..04 (b.kss, read after a.kss).
    QTest::newRow("number") << "7" << 1 << 7 << "";
    QTest::newRow("as the counter writes it") << " #12 " << 1 << 12 << "";
    QTest::newRow("last") << "17" << 1 << 17 << "";
    QTest::newRow("zero") << "0" << 5 << 0 << "There is no beacon 0: the beacons run from 1 to 17.";
    QTest::newRow("beyond the last")
        << "18" << 5 << 0 << "There is no beacon 18: the beacons run from 1 to 17.";
    QTest::newRow("exact time") << "2019-02-13 12:00:05" << 1 << 8 << "";
    QTest::newRow("T between date and time") << "2019-02-13T12:00:09" << 1 << 12 << "";
    QTest::newRow("between two beacons") << "2019-02-13 11:59:30" << 1 << 3 << "";
    QTest::newRow("minutes only") << "2019-02-13 12:00" << 1 << 3 << "";
    QTest::newRow("day.month.year") << "13.02.2019 12:00:03" << 1 << 6 << "";
    QTest::newRow("earlier day, read later") << "2019-02-12 08:00:02" << 1 << 15 << "";
    QTest::newRow("date before every beacon") << "2019-01-01" << 1 << 13 << "";
    QTest::newRow("after every beacon")
        << "2019-02-14" << 5 << 0 << "No beacon was received at or after 2019-02-14 00:00:00.";
    QTest::newRow("time of day, on the day shown") << "12:00:07" << 5 << 10 << "";
    QTest::newRow("time of day, other day shown") << "08:00:03" << 14 << 16 << "";
    QTest::newRow("time of day, beacon shown without a time")
        << "12:00:07" << 1 << 0 << "\"12:00:07\" is neither a beacon number nor an RX time.";
    QTest::newRow("no such day")
        << "2019-02-29 12:00" << 5 << 0
        << "\"2019-02-29 12:00\" is neither a beacon number nor an RX time.";
    QTest::newRow("words") << "beacon 12" << 5 << 0
                           << "\"beacon 12\" is neither a beacon number nor an RX time.";
    QTest::newRow("negative") << "-3" << 5 << 0
                              << "\"-3\" is neither a beacon number nor an RX time.";
    QTest::newRow("empty") << "" << 5 << 0 << "\"\" is neither a beacon number nor an RX time.";
    // Quoted on one short line, whatever was typed or pasted.
    QTest::newRow("a long entry") << QString(100, 'x') << 5 << 0
                                  << "\"" + QString(39, 'x') + QChar(0x2026) +
                                         "\" is neither a beacon number nor an RX time.";
    QTest::newRow("a control character")
        << "12\n13" << 5 << 0 << "\"12\\n13\" is neither a beacon number nor an RX time.";
}

void TestKeyboard::goTo()
{
    QFETCH(QString, text);
    QFETCH(int, shown);
    QFETCH(int, expected);
    QFETCH(QString, problem);

    const QString a = m_logs.filePath("a.kss");
    const QString b = m_logs.filePath("b.kss");
    QVERIFY(
        writeFile(a, beaconKiss({}) + beaconKiss({}) + stampedBeacons("2019-02-13", "12:00", 10)));
    QVERIFY(writeFile(b, stampedBeacons("2019-02-12", "08:00", 5)));
    WindowFixture f;
    f.open({a, b});
    QCOMPARE(f.window->session().records.recordCount(), 17);
    f.window->navigator().moveTo(shown);

    QCOMPARE(f.window->goToCommand().goTo(text), problem);
    QCOMPARE(f.window->navigator().position(), expected ? expected : shown);
}

void TestKeyboard::goToDialog()
{
    const auto f = activeWindow(20);
    QVERIFY(f);
    QCOMPARE(f->window->goToCommand().prompt(),
             QStringLiteral("Beacon number (1 to 20) or RX time (YYYY-MM-DD hh:mm:ss):"));

    // Ctrl+G, a wrong number (the dialog stays and says why), then a right one.
    QString problemShown;
    bool typed = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto *edit = dialog->findChild<QLineEdit *>("GoToBeaconText");
        QTest::keyClicks(edit, "99");
        QTest::keyClick(edit, Qt::Key_Return);
        auto *problem = dialog->findChild<QLabel *>("GoToBeaconProblem");
        problemShown = problem->text();
        QVERIFY(dialog->isVisible());
        // The dialog made room for the whole message.
        QTRY_VERIFY(problem->height() >= problem->heightForWidth(problem->width()));
        edit->clear();
        QTest::keyClicks(edit, "14");
        typed = true;
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::keySequence(f->window.get(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QVERIFY(typed);
    QCOMPARE(problemShown, QStringLiteral("There is no beacon 99: the beacons run from 1 to 20."));
    QCOMPARE(f->window->navigator().position(), 14);
    QCOMPARE(f->named<QLineEdit>("Text2")->text(), QStringLiteral("#14 / 20"));

    // With nothing read, there is nothing to ask for.
    const auto empty = activeWindow(0);
    QVERIFY(empty);
    empty->window->goToCommand().run();
    QCOMPARE(empty->named<QLineEdit>("Text4")->text(), QStringLiteral("no beacon to go to"));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
