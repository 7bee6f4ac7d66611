// SPDX-License-Identifier: GPL-3.0-or-later

// A log is mapped, not copied: cut short on disk while the window shows it, it must not end the
// program (a read of a page the file no longer has raises SIGBUS), and the window says what was
// lost instead of showing garbage as frames.

#include "TestFiles.h"
#include "UiTestSupport.h"

#include "decode/RecordStore.h"
#include "intake/RawFrameList.h"
#include "trends/TimeIndex.h"
#include "ui/ChartColumns.h"
#include "ui/ChartRows.h"
#include "ui/MainWindow.h"
#include "ui/ParameterChart.h"
#include "ui/TrendChart.h"
#include "ui/TrendsWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

// Frames whose closing FEND lies before `cut`: each frame of these logs is FEND, bytes, FEND.
qint64 framesBefore(const QByteArray &log, qint64 cut)
{
    qint64 fends = 0;
    for (qint64 i = 0; i < cut; ++i)
        fends += log[i] == '\xC0' ? 1 : 0;
    return fends / 2;
}

} // namespace

class TestChangedLog : public QObject
{
    Q_OBJECT

private slots:
    void truncatedWhileShown();
};

void TestChangedLog::truncatedWhileShown()
{
    const QByteArray log = beaconLog(3000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(writeFile(path, log));
    WindowFixture f;
    f.open({path});
    ui::MainWindow &w = *f.window;
    const RecordStore &records = w.session().records;
    QCOMPARE(records.recordCount(), 3000);
    const QByteArray lastLine = w.session().rawFrames.line(5999);

    const qint64 cut = log.size() / 4 + 7;
    QVERIFY(QFile::resize(path, cut));

    // The frame list looks at the file first: what is lost is said, and shown as missing.
    f.named<QAction>("MnuFrames")->trigger();
    const qint64 lost = 6000 - framesBefore(log, cut);
    QCOMPARE(
        f.named<QLineEdit>("Text4")->toolTip(),
        QStringLiteral("pass1.kss changed on disk while open: %1 frames can no longer be shown")
            .arg(lost));
    QVERIFY(w.session().rawFrames.isMissing(5999));
    QCOMPARE(w.session().rawFrames.line(5999), RawFrameList::missingLine());
    QVERIFY(w.session().rawFrames.line(0) != RawFrameList::missingLine());
    QVERIFY(lastLine != RawFrameList::missingLine());

    // The beacons whose bytes went are the ones after the cut (a stamp and a beacon a record),
    // and only they.
    const int readable = records.firstReadable(1, 3000) > 1 ? 0 : records.lastReadable(1, 3000);
    QVERIFY(std::abs(readable - framesBefore(log, cut) / 2) <= 1);
    QCOMPARE(records.lostCount(), 3000 - readable);
    QCOMPARE(records.lostCount(readable + 1, 3000), 3000 - readable);

    // Stepping onto a lost beacon shows no values, as for no beacon, and says why; a beacon
    // still there shows its values.
    auto *navigator = f.named<QScrollBar>("HScroll1");
    auto boxTexts = [&] {
        QStringList texts;
        for (int i = 0; i < kParameterCount; ++i)
            texts << f.named<QLineEdit>(QStringLiteral("Text1(%1)").arg(i))->text();
        return texts;
    };
    navigator->setValue(3000);
    for (const QString &text : boxTexts())
        QVERIFY2(text.isEmpty(), qPrintable(text));
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(),
             QStringLiteral("beacon 3000 can no longer be shown: its log changed on disk"));
    navigator->setValue(readable);
    for (const QString &text : boxTexts())
        QVERIFY(!text.isEmpty());
    navigator->setValue(readable + 1);
    QVERIFY(boxTexts().join(QString()).isEmpty());

    // The chart draws the beacons still there: its columns over every record are those over
    // the readable ones.
    auto *option = f.named<QRadioButton>("Option1(5)");
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    const ui::ChartSource &series = *w.parameterChart().chart()->source();
    for (const double width : {300.0, 6000.0}) {
        const ui::KeyMapping map{0.5, 3000.5, 0, width};
        const QList<ui::ChartColumn> columns = ui::chartColumns(series, 1, 3000, map);
        QCOMPARE(columns, ui::chartColumns(series, 1, readable, map));
        QCOMPARE(columns.back().last, readable);
    }

    // Trends places the beacons still there, and only they.
    f.named<QAction>("MnuTrends")->trigger();
    QVERIFY(w.trendsWindow());
    const TimeIndex &index = w.trendsWindow()->timeIndex();
    QCOMPARE(index.size(), readable);
    QCOMPARE(index.slotAt(readable - 1), readable);
    QCOMPARE(
        w.trendsWindow()->findChild<QLabel *>("TrendsMissing")->text(),
        QStringLiteral("%1 beacons that could no longer be read not shown").arg(3000 - readable));

    // Write CSV leaves the lost beacons out and says how many: no row of zeros.
    f.named<QAction>("WriteCSVFile")->trigger();
    const QString csvPath = dir.filePath(QStringLiteral("pass1.csv"));
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(),
             QStringLiteral("%1 has been written; %2 beacons could no longer be read (their log "
                            "changed on disk) and were left out")
                 .arg(QDir::toNativeSeparators(csvPath))
                 .arg(3000 - readable));
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QCOMPARE(lines.size(), readable + 2); // the header, the rows, and after the last line end
    for (qsizetype i = 1; i <= readable; ++i) {
        QVERIFY2(lines[i].startsWith("2019-02-13 "), lines[i].constData());
        QVERIFY2(!lines[i].contains("1970"), lines[i].constData());
    }

    // Write TLM of a lost beacon writes nothing and says so; of a beacon still there, its report.
    const QString tlmPath = dir.filePath(QStringLiteral("pass1.tlm"));
    navigator->setValue(3000);
    f.named<QAction>("WriteTLMFile")->trigger();
    QVERIFY(!QFile::exists(tlmPath));
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(),
             QStringLiteral("beacon 3000 could no longer be read (its log changed on disk): "
                            "nothing written"));
    navigator->setValue(2);
    f.named<QAction>("WriteTLMFile")->trigger();
    QVERIFY(QFile::exists(tlmPath));

    MessageBoxWatcher watcher; // a converter that is not there is said in a message box
    watcher.arm();
    f.named<QAction>("MnuScreenshot")->trigger();
    QVERIFY(f.named<QLineEdit>("Text4")->toolTip().size() > 0);
}

QTEST_MAIN(TestChangedLog)
#include "tst_changedlog.moc"
