// SPDX-License-Identifier: GPL-3.0-or-later

// "Open Kissfile" through the window: the dialog scripted, the logs real files.

#include "UiTestSupport.h"

#include "ui/HiddenLists.h"
#include "ui/OpenCommand.h"
#include "ui/ParameterChart.h"
#include "ui/RawFrameListModel.h"
#include "ui/StatusLine.h"
#include "ui/TrendChart.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <limits>

using namespace torven;
using namespace torven::testing;

namespace {

QStringList listEntries(const QListView *view)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, 0).data().toString();
    return out;
}

// What the window looked like each time the batch let pending events run.
struct BatchProbe
{
    QString status;
    int records = 0;
    bool openEnabled = true;
    bool csvEnabled = true;
    bool screenshotEnabled = true;
    bool busyPointer = false;
    int chartRows = -1;
};

} // namespace

class TestOpenCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void oneFile();
    void severalFilesInNameOrder();
    void cancelAtFirstUse();
    void cancelKeepsTheBatchOnScreen();
    void tooManyNames();
    void missingFileEndsBatch();
    void eventsOncePerFileAndCommandsHeldBack();
    void rawFrameListGrowsLazily();
    void closingTheWindowStopsTheBatch();
    void progressText_data();
    void progressText();
    void escStopsTheBatchBetweenChunks();
    void firstBeaconShowsWhileTheLogIsRead_data();
    void firstBeaconShowsWhileTheLogIsRead();

private:
    QString log(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_logs->filePath(name);
        writeFile(path, bytes);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_logs;
};

void TestOpenCommand::initTestCase()
{
    applyLook();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestOpenCommand::init()
{
    m_logs = std::make_unique<QTemporaryDir>();
}

void TestOpenCommand::oneFile()
{
    WindowFixture f;
    const QString path = log("day.kss", beaconLog(3, 10));
    f.open({path});

    QCOMPARE(f.dialog->calls, 1);
    QCOMPARE(f.dialog->lastFilters.size(), 3);
    ui::MainWindow &w = *f.window;
    QCOMPARE(w.session().currentLogPath, path);
    QCOMPARE(resets(w), (QList<int>{10, 11, 12}));
    QCOMPARE(f.window->statusLine().text(), path);
    QCOMPARE(listEntries(f.named<QListView>("List3")), QStringList{path});
    // The end-of-file steps: parameter 3 selected and charted, the navigator over all records.
    QVERIFY(f.named<QRadioButton>("Option1(3)")->isChecked());
    QCOMPARE(f.named<QGroupBox>("Frame1")->title(), QStringLiteral("Gyro Norm"));
    QCOMPARE(w.parameterChart().chart()->rowCount(), 3);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 3"));
    QCOMPARE(f.named<QLineEdit>("Text1(1)")->text(), QStringLiteral("10"));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(f.named<QPushButton>("Command1")->isEnabled());
}

void TestOpenCommand::severalFilesInNameOrder()
{
    WindowFixture f;
    const QString a = log("a.kss", beaconLog(2, 100));
    const QString b = log("B.kss", beaconLog(1, 200));
    const QString c = log("c.kss", beaconLog(2, 300));
    f.open({c, a, b});
    ui::MainWindow &w = *f.window;
    QCOMPARE(resets(w), (QList<int>{100, 101, 200, 300, 301}));
    QCOMPARE(listEntries(f.named<QListView>("List3")), (QStringList{a, b, c}));
    QCOMPARE(w.session().currentLogPath, c);
    QCOMPARE(f.window->statusLine().text(), c);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 5"));
    QCOMPARE(w.parameterChart().chart()->rowCount(), 5);
}

void TestOpenCommand::cancelAtFirstUse()
{
    WindowFixture f;
    // Things a batch's reset puts back; a cancel leaves them all alone.
    f.named<QRadioButton>("Option1(4)")->setText("changed");
    f.named<QLabel>("Label2(9)")->setText("?");
    f.named<QLineEdit>("Text1(6)")->setText("old");
    f.named<QLineEdit>("Text4")->setText("status before");
    f.named<QLabel>("Label6")->setText("rx before");

    f.dialog->cancel();
    f.named<QAction>("MenuFileOpen")->trigger();

    QCOMPARE(f.dialog->calls, 1);
    QCOMPARE(f.window->session().records.recordCount(), 0);
    QVERIFY(f.window->session().currentLogPath.isEmpty());
    QCOMPARE(f.named<QRadioButton>("Option1(4)")->text(), QStringLiteral("changed"));
    QCOMPARE(f.named<QLabel>("Label2(9)")->text(), QStringLiteral("?"));
    QCOMPARE(f.named<QLineEdit>("Text1(6)")->text(), QStringLiteral("old"));
    QCOMPARE(f.named<QLineEdit>("Text4")->text(), QStringLiteral("status before"));
    QCOMPARE(f.named<QLabel>("Label6")->text(), QStringLiteral("rx before"));
    QVERIFY(listEntries(f.named<QListView>("List3")).isEmpty());

    // Logs chosen: the reset puts the captions and units back before the batch is read.
    f.open({log("one.kss", beaconLog(1, 5))});
    QCOMPARE(f.named<QRadioButton>("Option1(4)")->text(), QStringLiteral("EPS Reset Count"));
    QCOMPARE(f.named<QLabel>("Label2(9)")->text(), QStringLiteral("C"));
}

void TestOpenCommand::cancelKeepsTheBatchOnScreen()
{
    WindowFixture f;
    const QString x = log("x.kss", beaconLog(2, 1));
    const QString y = log("Y.kss", beaconLog(3, 50));
    f.open({y, x});
    QCOMPARE(resets(*f.window), (QList<int>{1, 2, 50, 51, 52}));
    f.named<QScrollBar>("HScroll1")->setValue(4);
    f.named<QRadioButton>("Option1(8)")->click();
    const int frames = f.window->hiddenLists().frameModel()->rowCount();

    f.dialog->cancel();
    f.named<QAction>("MenuFileOpen")->trigger();
    // Nothing read again (the frame list would have grown), the place and the choice kept.
    QCOMPARE(f.dialog->calls, 2);
    QCOMPARE(f.window->hiddenLists().frameModel()->rowCount(), frames);
    QCOMPARE(resets(*f.window), (QList<int>{1, 2, 50, 51, 52}));
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#4 / 5"));
    QCOMPARE(f.named<QLineEdit>("Text1(1)")->text(), QStringLiteral("51"));
    QVERIFY(f.named<QRadioButton>("Option1(8)")->isChecked());
    QCOMPARE(f.window->statusLine().text(), y);
    QCOMPARE(listEntries(f.named<QListView>("List3")), (QStringList{x, y}));
}

void TestOpenCommand::tooManyNames()
{
    WindowFixture f;
    const QString first = log("first.kss", beaconLog(2, 7));
    f.open({first});

    QStringList many;
    for (int i = 0; i < 120; ++i)
        many << m_logs->filePath(QStringLiteral("a-rather-long-log-name-%1.kss").arg(i));
    QVERIFY(logselection::namesBufferLength(many) > logselection::kNamesBufferChars);
    MessageBoxWatcher watcher;
    watcher.arm();
    f.open(many);
    QCOMPARE(watcher.seen, 1);
    QCOMPARE(watcher.text, QStringLiteral("Es wurden zu viele Dateien ausgew\u00E4hlt!"));
    QCOMPARE(watcher.title, ui::programTitle());
    QCOMPARE(watcher.buttons, 1);
    // Nothing read and nothing reset: the batch before stays on screen, its selection kept.
    QCOMPARE(resets(*f.window), (QList<int>{7, 8}));
    QCOMPARE(f.named<QLineEdit>("Text1(1)")->text(), QStringLiteral("7"));
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 2"));
    QCOMPARE(listEntries(f.named<QListView>("List3")), QStringList{first});
}

void TestOpenCommand::missingFileEndsBatch()
{
    WindowFixture f;
    const QString a = log("a.kss", beaconLog(2, 10));
    const QString missing = m_logs->filePath("b-deleted.kss");
    const QString c = log("c.kss", beaconLog(2, 30));
    f.open({a, missing, c});

    ui::MainWindow &w = *f.window;
    QCOMPARE(resets(w), (QList<int>{10, 11}));
    QCOMPARE(w.session().currentLogPath, missing);
    const QString status = f.window->statusLine().text();
    QVERIFY2(status.startsWith(missing + " could not be opened: "), qPrintable(status));
    QVERIFY(status.size() > (missing + " could not be opened: ").size());
    // The logs before it stay decoded and browsable; the pointer is back; Open works again.
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 2"));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(f.named<QAction>("WriteCSVFile")->isEnabled());

    // A folder where a log should be: the same, with its own reason.
    const QString folder = m_logs->filePath("folder.kss");
    QVERIFY(QDir(m_logs->path()).mkdir("folder.kss"));
    f.open({folder});
    QCOMPARE(f.window->statusLine().text(), folder + " could not be opened: it is a folder");
}

void TestOpenCommand::eventsOncePerFileAndCommandsHeldBack()
{
    WindowFixture f;
    // Events only between logs here: no reading of these small logs is slow enough to show
    // its progress, however busy the machine.
    f.window->openCommand().setProgressInterval(std::numeric_limits<int>::max());
    const QString a = log("a.kss", beaconLog(2, 10));
    const QString b = log("b.kss", beaconLog(3, 20));
    const QString c = log("c.kss", beaconLog(1, 30));

    QList<BatchProbe> probes;
    int armed = 0;
    std::function<void()> probe = [&] {
        BatchProbe p;
        p.status = f.window->statusLine().text();
        p.records = f.window->session().records.recordCount();
        p.openEnabled = f.named<QAction>("MenuFileOpen")->isEnabled();
        p.csvEnabled = f.named<QAction>("WriteCSVFile")->isEnabled();
        p.screenshotEnabled = f.named<QPushButton>("Command1")->isEnabled();
        p.busyPointer = QGuiApplication::overrideCursor() != nullptr;
        // A second Open given now waits; a parameter click charts what is decoded so far.
        f.named<QAction>("MenuFileOpen")->trigger();
        f.named<QRadioButton>("Option1(5)")->click();
        p.chartRows = f.window->parameterChart().chart()->rowCount();
        probes << p;
        if (++armed < 5)
            QTimer::singleShot(0, f.window.get(), probe);
    };
    QTimer::singleShot(0, f.window.get(), probe);
    f.open({c, b, a});

    QCOMPARE(f.dialog->calls, 1);
    QCOMPARE(probes.size(), 3); // once per file, not once per event
    const QStringList order{a, b, c};
    const int before[3] = {0, 2, 5};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(probes[i].status, order[i]);
        QCOMPARE(probes[i].records, before[i]);
        QCOMPARE(probes[i].chartRows, before[i]);
        QVERIFY(!probes[i].openEnabled);
        QVERIFY(!probes[i].csvEnabled);
        QVERIFY(!probes[i].screenshotEnabled);
        QVERIFY(!probes[i].busyPointer);
    }
    // After the batch: parameter 3 again, whatever was clicked in between.
    QVERIFY(f.named<QRadioButton>("Option1(3)")->isChecked());
    QCOMPARE(f.window->parameterChart().selectedParameter(), 3);
    QCOMPARE(resets(*f.window), (QList<int>{10, 11, 20, 21, 22, 30}));
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(f.named<QPushButton>("Command1")->isEnabled());
}

void TestOpenCommand::rawFrameListGrowsLazily()
{
    WindowFixture f;
    const QString a =
        log("a.kss", beaconLog(2, 1) + samplegen::kissWrap(QByteArray("\x00\x41", 2)));
    f.open({a});
    auto *list = f.named<QListView>("List4");
    QVERIFY(!list->isVisibleTo(f.window.get()));
    QAbstractItemModel *model = list->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->index(4, 0).data().toString(), QStringLiteral("2 | 0041"));
    QVERIFY(model->index(1, 0).data().toString().startsWith("59 | "));
    // A second batch replaces the first's frames.
    f.open({a});
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->index(4, 0).data().toString(), QStringLiteral("2 | 0041"));
    QCOMPARE(f.window->session().rawFrames.count(), 5);
}

void TestOpenCommand::closingTheWindowStopsTheBatch()
{
    WindowFixture f;
    // Events only between logs here: no reading of these small logs is slow enough to show
    // its progress, however busy the machine.
    f.window->openCommand().setProgressInterval(std::numeric_limits<int>::max());
    const QString a = log("a.kss", beaconLog(2, 10));
    const QString b = log("b.kss", beaconLog(3, 20));
    const QString c = log("c.kss", beaconLog(1, 30));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    qApp->setQuitOnLastWindowClosed(false);
    auto restoreQuit = qScopeGuard([] { qApp->setQuitOnLastWindowClosed(true); });

    // The user closes the window while the second log waits to be read.
    int events = 0;
    std::function<void()> closeAtSecond = [&] {
        if (++events == 2)
            f.window->close();
        else
            QTimer::singleShot(0, f.window.get(), closeAtSecond);
    };
    QTimer::singleShot(0, f.window.get(), closeAtSecond);
    f.open({a, b, c});

    QCOMPARE(events, 2);
    QCOMPARE(resets(*f.window), (QList<int>{10, 11})); // b and c were never read
    QCOMPARE(f.window->session().currentLogPath, b);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());
    QVERIFY(!f.window->openCommand().isRunning());

    // A later batch runs in full again.
    f.open({c});
    QCOMPARE(resets(*f.window), QList<int>{30});
}

void TestOpenCommand::progressText_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << qint64(1000) << "pass1.kss 0 %";
    QTest::newRow("43.9 % reads 43") << qint64(439) << qint64(1000) << "pass1.kss 43 %";
    QTest::newRow("one byte short is not 100")
        << qint64(999'999'999) << qint64(1'000'000'000) << "pass1.kss 99 %";
    QTest::newRow("all") << qint64(1000) << qint64(1000) << "pass1.kss 100 %";
    QTest::newRow("a log that grew while read")
        << qint64(1500) << qint64(1000) << "pass1.kss 100 %";
    QTest::newRow("no size known") << qint64(10) << qint64(0) << "pass1.kss";
}

void TestOpenCommand::progressText()
{
    QFETCH(qint64, read);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ui::OpenCommand::progressText("/var/log/station/pass1.kss", read, bytes), text);
}

void TestOpenCommand::escStopsTheBatchBetweenChunks()
{
    // b is read ten beacons a chunk; Esc comes once its first chunk is in.
    const QByteArray tenBeacons = beaconLog(10, 20);
    const qint64 chunk = tenBeacons.size();
    const QByteArray fortyBeacons = beaconLog(40, 20);
    QCOMPARE(fortyBeacons.size(), 4 * chunk); // no escapes: every beacon takes as many bytes
    WindowFixture f;
    const QString a = log("a.kss", beaconLog(2, 10));
    const QString b = log("b.kss", fortyBeacons);
    const QString c = log("c.kss", beaconLog(1, 90));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    ui::OpenCommand &open = f.window->openCommand();
    open.setProgressInterval(0);
    open.setReadChunk(chunk);
    auto *stop = f.named<QAction>("MnuStopReading");
    QVERIFY(!stop->isEnabled());

    QStringList shown; // the status line each time events ran
    bool stopEnabled = false;
    std::function<void()> probe = [&] {
        shown << f.window->statusLine().text();
        stopEnabled = stopEnabled || stop->isEnabled();
        if (f.window->session().currentLogPath == b &&
            f.window->session().records.recordCount() > 2)
            QTest::keyClick(f.window.get(), Qt::Key_Escape);
        else
            QTimer::singleShot(0, f.window.get(), probe);
    };
    QTimer::singleShot(0, f.window.get(), probe);
    f.open({a, b, c});

    QVERIFY(stopEnabled);
    // The share of the batch's bytes, after a's only chunk and b's first.
    const qint64 total = QFileInfo(a).size() + QFileInfo(b).size() + QFileInfo(c).size();
    QCOMPARE(shown,
             (QStringList{
                 a, QStringLiteral("a.kss %1 %").arg(QFileInfo(a).size() * 100 / total), b,
                 QStringLiteral("b.kss %1 %").arg((QFileInfo(a).size() + chunk) * 100 / total)}));
    // What was read stays and is shown: a's two beacons and the ten of b's first chunk; c is not
    // read.
    QList<int> expected{10, 11};
    for (int i = 20; i < 30; ++i)
        expected << i;
    QCOMPARE(resets(*f.window), expected);
    QCOMPARE(f.window->hiddenLists().frameModel()->rowCount(), 24);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / 12"));
    QCOMPARE(f.window->parameterChart().chart()->rowCount(), 12);
    QVERIFY(f.named<QRadioButton>("Option1(3)")->isChecked());
    QCOMPARE(f.window->statusLine().text(), b + " was read up to 25 %: reading stopped");
    QCOMPARE(f.window->session().currentLogPath, b);
    QVERIFY(!stop->isEnabled());
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // The next batch reads in full.
    open.setReadChunk(KissLogReader::kDefaultChunk);
    f.open({c});
    QCOMPARE(resets(*f.window), QList<int>{90});
}

void TestOpenCommand::firstBeaconShowsWhileTheLogIsRead_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("read to the end") << false;
    QTest::newRow("Stop Reading once the first beacon shows") << true;
}

void TestOpenCommand::firstBeaconShowsWhileTheLogIsRead()
{
    // A log of four chunks, ten beacons each; the window's events run only when the session
    // tells of records read so far, not by the clock.
    QFETCH(bool, stop);
    const qint64 chunk = beaconLog(10, 20).size();
    const QString path = log("long.kss", beaconLog(40, 20));
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    ui::OpenCommand &open = f.window->openCommand();
    open.setProgressInterval(std::numeric_limits<int>::max());
    open.setReadChunk(chunk);
    auto *stopReading = f.named<QAction>("MnuStopReading");

    // What the window shows each time events run after the log began.
    struct Shown
    {
        int records = 0;
        QString counter;
        QString resets;
        int chartRows = -1;
        bool parameter3 = false;
    };
    QList<Shown> shown;
    bool stopped = false;
    std::function<void()> probe = [&] {
        if (f.window->session().records.recordCount() > 0) {
            shown << Shown{f.window->session().records.recordCount(),
                           f.named<QLineEdit>("Text2")->text(),
                           f.named<QLineEdit>("Text1(1)")->text(),
                           f.window->parameterChart().chart()->rowCount(),
                           f.named<QRadioButton>("Option1(3)")->isChecked()};
            if (stop && !stopped) {
                stopped = true;
                stopReading->trigger();
            }
        }
        if (open.isRunning())
            QTimer::singleShot(0, f.window.get(), probe);
    };
    QTimer::singleShot(0, f.window.get(), probe);
    f.open({path});

    // Shown after the first chunk, while the rest was still to be read: the first beacon, the
    // counter, parameter 3 charted over the beacons so far.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().records, 10);
    QCOMPARE(shown.first().counter, QStringLiteral("#1 / 10"));
    QCOMPARE(shown.first().resets, QStringLiteral("20"));
    QCOMPARE(shown.first().chartRows, 10);
    QVERIFY(shown.first().parameter3);

    // The end shows what was read, as reading the log in one piece does.
    const int records = stop ? 10 : 40;
    QCOMPARE(f.window->session().records.recordCount(), records);
    QCOMPARE(f.named<QLineEdit>("Text2")->text(), QStringLiteral("#1 / %1").arg(records));
    QCOMPARE(f.named<QLineEdit>("Text1(1)")->text(), QStringLiteral("20"));
    QCOMPARE(f.window->parameterChart().chart()->rowCount(), records);
    QCOMPARE(f.window->hiddenLists().frameModel()->rowCount(),
             2 * records); // a time stamp before each
    QVERIFY(f.named<QRadioButton>("Option1(3)")->isChecked());
    QCOMPARE(f.window->statusLine().text(),
             stop ? path + " was read up to 25 %: reading stopped" : path);
    QVERIFY(!open.isRunning());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    open.setReadChunk(KissLogReader::kDefaultChunk);
}

QTEST_MAIN(TestOpenCommand)
#include "tst_opencommand.moc"
