// SPDX-License-Identifier: GPL-3.0-or-later

// Opening logs without the dialog: dropped on the window, and again from File > Recent batches,
// which the user's settings keep across runs; the Open dialog starting in the last batch's folder.

#include "UiTestSupport.h"

#include "config/UserSettings.h"
#include "ui/LogDrop.h"
#include "ui/OpenCommand.h"
#include "ui/RecentBatches.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

using namespace torven;
using namespace torven::testing;

namespace {

// Tests that logs reach the main window without the Open dialog: dropped on any of its controls,
// refused when the drop holds no local file, reopened from the Recent batches submenu, and that
// the dialog starts in the folder of the last batch read. Each test builds a WindowFixture and
// writes beacon logs into a fresh temporary folder through log(). It then checks the window's
// session, the reset counts read, the navigator counter, the recent list and the user settings
// file. Drops go through dragAndDrop. restart() on the fixture stands for a new run of the program
// that reads the same settings file.
QStringList menuCaptions(const ui::MainWindow &w)
{
    // Captions are collected in menu order, so one comparison checks both the texts and the order
    // of the entries.
    QStringList out;
    for (QAction *a : w.menu().recent->actions())
        out << a->text();
    return out;
}

// Drags `data` over the window and drops it at `pos`, through the window system's way in, so
// that the widget under the point is the one asked. True when the window took the drop.
bool dragAndDrop(ui::MainWindow &w, QMimeData *data, QPoint pos)
{
    QWindow *handle = w.windowHandle();
    // pos is in client coordinates; passing it through global coordinates turns it into the main
    // window's own, which is what events sent to its native handle carry.
    const QPoint at = w.mapFromGlobal(w.client()->mapToGlobal(pos));
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    // A refused enter gets a leave, as the window system sends when a drag is refused; the drop is
    // then never sent and the result is false.
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return false;
    }
    // Sent only after an accepted enter; the caller gets the drop's acceptance, not the enter's.
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

QMimeData *filesData(const QStringList &paths)
{
    // The caller owns the returned object; dropOpensOneBatch wraps it in a unique_ptr.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    // fromLocalFile gives file: URLs, the only kind these tests expect the window to take.
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

} // namespace

class TestOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyLook(); }
    // A new temporary folder for every test function and every data row, so logs written by one
    // row never reach the next; the old folder goes when the pointer is replaced.
    void init() { m_logs = std::make_unique<QTemporaryDir>(); }

    void dropOpensOneBatch_data();
    void dropOpensOneBatch();
    void dropsTheWindowRefuses_data();
    void dropsTheWindowRefuses();

    void recentBatchesOutlastTheProgram();
    void recentBatchWithLogsGone_data();
    void recentBatchWithLogsGone();
    void atMostEightRecentBatches();
    void recentCaptions_data();
    void recentCaptions();
    void dialogStartsInTheLastBatchsFolder();

private:
    // Writes a log of `beacons` records whose reset counts start at `first` and go up by one (2
    // beacons from 100 give 100, 101), creates any subfolder named in `name`, and returns the full
    // path.
    QString log(const QString &name, int beacons, int first)
    {
        const QString path = m_logs->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, beaconLog(beacons, std::uint32_t(first)));
        return path;
    }

    // Held by pointer so init() can put a fresh folder in place before each test.
    std::unique_ptr<QTemporaryDir> m_logs;
};

void TestOpening::dropOpensOneBatch_data()
{
    QTest::addColumn<QString>("over"); // the control the files are dropped on
    // Object names of window controls; the drop must be taken whichever child lies under the
    // point.
    QTest::newRow("the chart") << "MSChart1";
    QTest::newRow("a value box") << "Text1(4)";
    QTest::newRow("the status line") << "Text4";
    QTest::newRow("an option") << "Option1(7)";
}

void TestOpening::dropOpensOneBatch()
{
    QFETCH(QString, over);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString a = log("a.kss", 2, 100);
    // The upper-case B sorts between a and c only when case is ignored; by plain character code it
    // would come before a.
    const QString b = log("B.kss", 1, 200);
    const QString c = log("c.kss", 2, 300);
    auto *target = f.named<QWidget>(over);
    QVERIFY(target);
    // The centre of the control, in the client coordinates dragAndDrop expects.
    const QPoint pos = target->mapTo(f.window->client(), target->rect().center());

    // Dropped in any order, read as the dialog's choice is: by name, letter case ignored.
    std::unique_ptr<QMimeData> data(filesData({c, a, b}));
    QVERIFY(dragAndDrop(*f.window, data.get(), pos));
    // QTRY_COMPARE spins the event loop until the list matches, so reading may finish after the
    // drop returns. Sorted order gives a (100, 101), B (200), c (300, 301): five records, so the
    // counter reads #1 / 5 and c, read last, is current.
    QTRY_COMPARE(resets(*f.window), (QList<int>{100, 101, 200, 300, 301}));
    QCOMPARE(f.window->session().currentLogPath, c);
    QCOMPARE(f.window->openCommand().selection().paths(), (QStringList{a, b, c}));
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 5"));
    // No dialog was asked for: the dropped paths take its place.
    QCOMPARE(f.dialog->calls, 0);
    // The batch is stored at the top of the recent list in its sorted order.
    QCOMPARE(f.window->recentBatches().batches().value(0), (QStringList{a, b, c}));
}

void TestOpening::dropsTheWindowRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text, no files") << "text";
    QTest::newRow("a web address") << "remote";
    QTest::newRow("a folder") << "folder";
}

void TestOpening::dropsTheWindowRefuses()
{
    QFETCH(QString, kind);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto data = std::make_unique<QMimeData>();
    // Plain text that holds a path is not a URL list, so it is no file drop.
    if (kind == "text")
        data->setText(log("a.kss", 1, 1));
    else if (kind == "remote")
        data->setUrls({QUrl("https://example.org/pass1.kss")});
    else
        data->setUrls({QUrl::fromLocalFile(m_logs->path())});
    // The filter is checked first, so a failure shows whether LogDrop or the window took the data.
    QVERIFY(ui::LogDrop::localFiles(data.get()).isEmpty());
    QVERIFY(!dragAndDrop(*f.window, data.get(), QPoint(300, 300)));
    // Lets any queued work run before the session is checked, so a deferred read would be caught
    // too.
    QCoreApplication::processEvents();
    QCOMPARE(f.window->session().records.recordCount(), 0);
    QVERIFY(f.window->session().currentLogPath.isEmpty());
}

void TestOpening::recentBatchesOutlastTheProgram()
{
    const QString a = log("a.kss", 2, 100);
    const QString b = log("b.kss", 1, 200);
    const QString c = log("c.kss", 1, 300);
    auto f = std::make_unique<WindowFixture>();
    // Nothing read yet: the submenu is there but has nothing to offer.
    QVERIFY(!f->window->menu().recent->menuAction()->isEnabled());
    // Opening b, a stores the batch {a, b}; {c}, opened later, becomes entry 1 and {a, b} entry 2.
    f->open({b, a});
    f->open({c});
    // A caption names the first log of its batch and counts the rest.
    QCOMPARE(menuCaptions(*f->window), (QStringList{"&1 " + c, "&2 " + a + " + 1 more"}));
    QVERIFY(f->window->menu().recent->menuAction()->isEnabled());

    // The program ends; a new one with the same user settings offers the same batches.
    f->restart();
    // restart() replaces f->window, so the reference is taken only after it.
    ui::MainWindow &again = *f->window;
    QCOMPARE(menuCaptions(again), (QStringList{"&1 " + c, "&2 " + a + " + 1 more"}));
    // The tooltip lists every log of the batch, one per line.
    QCOMPARE(again.menu().recent->actions().at(1)->toolTip(), a + "\n" + b);

    // The second entry reads its batch again, and comes to the top.
    again.menu().recent->actions().at(1)->trigger();
    QTRY_COMPARE(resets(again), (QList<int>{100, 101, 200}));
    QCOMPARE(again.session().currentLogPath, b);
    QCOMPARE(menuCaptions(again), (QStringList{"&1 " + a + " + 1 more", "&2 " + c}));
    // A fresh UserSettings on the same file checks what reached the disk, not what the window
    // holds.
    QCOMPARE(config::UserSettings(f->locations().userSettingsFile).recentBatches(),
             (QList<QStringList>{{a, b}, {c}}));
}

void TestOpening::recentBatchWithLogsGone_data()
{
    QTest::addColumn<QStringList>("remove");
    QTest::addColumn<QString>("message"); // {dir}: the folder of the logs
    // With one log gone the message names it; with more it names the first and counts the others.
    // Either way the batch is dropped.
    QTest::newRow("one log of two")
        << QStringList{"b.kss"} << "{dir}/b.kss is gone: the batch was removed from Recent batches";
    QTest::newRow("both logs")
        << QStringList{"a.kss", "b.kss"}
        << "{dir}/a.kss and 1 more logs are gone: the batch was removed from Recent batches";
}

void TestOpening::recentBatchWithLogsGone()
{
    QFETCH(QStringList, remove);
    QFETCH(QString, message);
    const QString a = log("a.kss", 2, 100);
    const QString b = log("b.kss", 1, 200);
    const QString c = log("c.kss", 1, 300);
    WindowFixture f;
    f.open({a, b});
    f.open({c});
    for (const QString &name : remove)
        QVERIFY(QFile::remove(m_logs->filePath(name)));

    // Index 1 is {a, b}, because {c} was opened last and sits at 0.
    f.window->recentBatches().reopen(1);
    // Nothing read: the view still shows the batch before.
    QCOMPARE(resets(*f.window), (QList<int>{300}));
    // The message is the status line's tooltip; {dir} becomes the temporary folder so the absolute
    // paths match.
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), message.replace("{dir}", m_logs->path()));
    QCOMPARE(menuCaptions(*f.window), QStringList{"&1 " + c});
    // The removal reaches the settings file as well.
    QCOMPARE(config::UserSettings(f.locations().userSettingsFile).recentBatches(),
             QList<QStringList>{{c}});
}

void TestOpening::atMostEightRecentBatches()
{
    WindowFixture f;
    QStringList logs;
    // Ten one-log batches, pass0 to pass9, opened in turn; newest comes first, so the list holds
    // pass9 down to pass2, and pass0 and pass1 fall off.
    for (int i = 0; i < 10; ++i) {
        logs << log(QStringLiteral("pass%1.kss").arg(i), 1, i);
        f.open({logs.last()});
    }
    // The same batch again is not listed twice.
    f.open({logs.at(7)});
    const QList<QStringList> batches = f.window->recentBatches().batches();
    QCOMPARE(batches.size(), ui::RecentBatches::kMaxBatches);
    QCOMPARE(batches.first(), QStringList{logs.at(7)});
    QCOMPARE(batches.at(1), QStringList{logs.at(9)});
    QCOMPARE(batches.last(), QStringList{logs.at(2)});
    // One menu entry for each batch kept.
    QCOMPARE(f.window->menu().recent->actions().size(), 8);
}

void TestOpening::recentCaptions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("caption");
    // The index is zero-based; the caption shows it plus one behind &, which makes that digit the
    // entry's shortcut key.
    QTest::newRow("one log") << 0 << QStringList{"/srv/logs/pass1.kss"} << "&1 /srv/logs/pass1.kss";
    QTest::newRow("three logs") << 7 << QStringList{"/a/1.kss", "/a/2.kss", "/a/3.kss"}
                                << "&8 /a/1.kss + 2 more";
    // A single & would be read as a shortcut marker, so it is doubled to show as itself.
    QTest::newRow("an & in the name")
        << 1 << QStringList{"/logs/QX9ZZ & friends.kss"} << "&2 /logs/QX9ZZ && friends.kss";
    // The line break shows as a backslash and n, keeping the caption on one line.
    QTest::newRow("a line break in the name")
        << 1 << QStringList{"/logs/pass\n1.kss"} << "&2 /logs/pass\\n1.kss";
    // This path is 92 characters; its caption keeps the first 34 and last 35 around an ellipsis
    // (U+2026).
    const QString deep = "/home/op/archive/" + QString(60, 'x') + "/2024/pass1.kss";
    QTest::newRow("a long path keeps its ends")
        << 2 << QStringList{deep} << "&3 " + deep.left(34) + QChar(0x2026) + deep.right(35);
}

void TestOpening::recentCaptions()
{
    QFETCH(int, index);
    QFETCH(QStringList, paths);
    QFETCH(QString, caption);
    // caption is static, so no window is needed.
    QCOMPARE(ui::RecentBatches::caption(index, paths), caption);
}

void TestOpening::dialogStartsInTheLastBatchsFolder()
{
    // The two logs sit in different subfolders, so the folder handed to the dialog shows which
    // batch it came from.
    const QString a = log("2024/a.kss", 1, 1);
    const QString b = log("2025/b.kss", 1, 2);
    auto f = std::make_unique<WindowFixture>();
    f->open({a});
    // The first time, the working folder (none given).
    QCOMPARE(f->dialog->lastFolder, QString());
    // readPaths reads b without the dialog, which makes its folder the one to remember.
    f->window->openCommand().readPaths({b});
    f->dialog->cancel();
    f->named<QAction>("MenuFileOpen")->trigger();
    // The 2025 folder of b is expected, not the 2024 folder of a, which was opened first.
    QCOMPARE(f->dialog->lastFolder, m_logs->filePath("2025"));

    // After a restart too.
    f->restart();
    f->named<QAction>("MenuFileOpen")->trigger();
    // The folder survives the restart, read back from the user settings.
    QCOMPARE(f->dialog->lastFolder, m_logs->filePath("2025"));
}

QTEST_MAIN(TestOpening)
#include "tst_opening.moc"
