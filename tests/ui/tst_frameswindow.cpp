// SPDX-License-Identifier: GPL-3.0-or-later

// File > Frames…: the list of every frame, its copy and find, as a user drives it.

#include "UiTestSupport.h"

#include "ui/FramesWindow.h"
#include "ui/HiddenLists.h"
#include "ui/RawFrameListModel.h"

#include <QAction>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// A stamp, then beacons with reset counts first.. and a two-byte frame 00 41 after them.
QByteArray framesLog(int beacons, std::uint32_t first)
{
    return beaconLog(beacons, first) + samplegen::kissWrap(QByteArray("\x00\x41", 2));
}

QStringList linesOf(const QAbstractItemModel *model)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

} // namespace

class TestFramesWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsEveryFrameOfTheHiddenList();
    void copiesTheSelectedLinesInListOrder_data();
    void copiesTheSelectedLinesInListOrder();
    void findsNextAndPrevious();
    void followsNewBatchesFromTheEnd();

private:
    // The window with two batches read (3 beacons, then 2) and the Frames window open.
    std::unique_ptr<WindowFixture> framesShown();
    QString log(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_logs->filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    std::unique_ptr<QTemporaryDir> m_logs;
};

void TestFramesWindow::initTestCase()
{
    applyLook();
}

void TestFramesWindow::init()
{
    m_logs = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<WindowFixture> TestFramesWindow::framesShown()
{
    auto f = std::make_unique<WindowFixture>();
    // A batch of two logs, each ending in a two-byte frame.
    f->open({log("a.kss", framesLog(3, 10)), log("b.kss", framesLog(2, 20))});
    f->window->show();
    if (!QTest::qWaitForWindowActive(f->window.get()))
        return {};
    QTest::keyClick(f->window.get(), Qt::Key_L, Qt::ControlModifier);
    // The keys go to it (a window manager would see to that; here it is asked for).
    f->window->framesWindow().activateWindow();
    if (!QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == &f->window->framesWindow(); }))
        return {};
    return f;
}

void TestFramesWindow::listsEveryFrameOfTheHiddenList()
{
    const auto f = framesShown();
    QVERIFY(f);
    ui::FramesWindow &frames = f->window->framesWindow();
    QVERIFY(frames.isVisible());
    QCOMPARE(f->named<QAction>("MnuFrames")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // The same model as the hidden list: the same lines, no second copy of them.
    QCOMPARE(frames.list()->model(), f->window->hiddenLists().frameModel());
    QCOMPARE(linesOf(frames.list()->model()).size(), 3 * 2 + 1 + 2 * 2 + 1);
    QCOMPARE(linesOf(frames.list()->model()).last(), QStringLiteral("2 | 0041"));
    QVERIFY(frames.list()->uniformItemSizes());
    QCOMPARE(frames.countLabel()->text(), QStringLiteral("12 frames"));
    // A window of its own: resizable, in the desktop's look, every control named for a reader.
    QVERIFY(frames.isWindow());
    QVERIFY(frames.minimumSize() != frames.maximumSize());
    QCOMPARE(frames.palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::Window));
    for (QWidget *w : frames.findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus && !w->isWindow() && w->isVisible() &&
            w->parentWidget() == &frames)
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
}

void TestFramesWindow::copiesTheSelectedLinesInListOrder_data()
{
    QTest::addColumn<QList<int>>("rows"); // selected, in the order clicked
    QTest::addColumn<QList<int>>("copied");
    QTest::addColumn<QString>("note");
    QTest::newRow("one line") << QList<int>{1} << QList<int>{1} << "1 line copied";
    QTest::newRow("picked backwards")
        << QList<int>{11, 0, 6} << QList<int>{0, 6, 11} << "3 lines copied";
    QTest::newRow("nothing selected") << QList<int>{} << QList<int>{} << "12 frames";
}

void TestFramesWindow::copiesTheSelectedLinesInListOrder()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, copied);
    QFETCH(QString, note);
    const auto f = framesShown();
    QVERIFY(f);
    ui::FramesWindow &frames = f->window->framesWindow();
    QListView *list = frames.list();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (int row : rows)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);

    QString expected;
    for (int row : copied)
        expected += list->model()->index(row, 0).data().toString() + u'\n';
    QCOMPARE(QGuiApplication::clipboard()->text(),
             copied.isEmpty() ? QStringLiteral("before") : expected);
    QCOMPARE(frames.note()->text().isEmpty() ? frames.countLabel()->text() : frames.note()->text(),
             note);
}

void TestFramesWindow::findsNextAndPrevious()
{
    const auto f = framesShown();
    QVERIFY(f);
    ui::FramesWindow &frames = f->window->framesWindow();
    QListView *list = frames.list();
    auto current = [&] { return list->currentIndex().row(); };
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), frames.findBox());

    // The two-byte frames end each batch: lines 6 and 11; typed in lower case with a blank.
    QTest::keyClicks(frames.findBox(), "00 41");
    QTest::keyClick(frames.findBox(), Qt::Key_Return);
    QCOMPARE(current(), 6);
    QCOMPARE(frames.note()->text(), QStringLiteral("line 7 of 12"));
    QTest::keyClick(frames.findBox(), Qt::Key_F3);
    QCOMPARE(current(), 11);
    QTest::keyClick(frames.findBox(), Qt::Key_Return);
    QCOMPARE(current(), 6); // around the end
    QTest::keyClick(frames.findBox(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(current(), 11); // back around the start
    f->named<QPushButton>("findPrevious")->click();
    QCOMPARE(current(), 6);
    QVERIFY(list->selectionModel()->isSelected(list->model()->index(6, 0)));

    frames.findBox()->setText(QStringLiteral("<b>DEAD"));
    f->named<QPushButton>("findNext")->click();
    QCOMPARE(current(), 6);
    QCOMPARE(frames.note()->text(), QStringLiteral("\"<b>DEAD\" not found"));
    QCOMPARE(frames.note()->textFormat(), Qt::PlainText);
}

void TestFramesWindow::followsNewBatchesFromTheEnd()
{
    // Enough frames to scroll.
    auto f = std::make_unique<WindowFixture>();
    f->open({log("a.kss", framesLog(200, 1))});
    f->window->framesWindow().present();
    QVERIFY(QTest::qWaitForWindowExposed(&f->window->framesWindow()));
    ui::FramesWindow &frames = f->window->framesWindow();
    QScrollBar *bar = frames.list()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum()); // opened at the newest frames

    // The next batch replaces the frames; at the end it follows the batch's second log.
    const QString b = log("b.kss", framesLog(50, 500));
    const QString c = log("c.kss", framesLog(50, 900));
    f->open({b});
    QCOMPARE(frames.list()->model()->rowCount(), 101);
    QCOMPARE(frames.countLabel()->text(), QStringLiteral("101 frames"));
    QTRY_COMPARE(bar->value(), bar->maximum());
    f->open({b, c});
    QCOMPARE(frames.list()->model()->rowCount(), 202);
    QCOMPARE(frames.countLabel()->text(), QStringLiteral("202 frames"));
    QTRY_COMPARE(bar->value(), bar->maximum());
    const QModelIndex last = frames.list()->model()->index(201, 0);
    QVERIFY(frames.list()->viewport()->rect().contains(frames.list()->visualRect(last)));
}

QTEST_MAIN(TestFramesWindow)
#include "tst_frameswindow.moc"
