// SPDX-License-Identifier: GPL-3.0-or-later

// A log is mapped, not copied: cut short on disk while the window shows it, it must not end the
// program (a read of a page the file no longer has raises SIGBUS), and the window says what was
// lost instead of showing garbage as frames.

#include "TestFiles.h"
#include "UiTestSupport.h"

#include "intake/RawFrameList.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QFile>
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
    QCOMPARE(w.session().records.recordCount(), 3000);
    const QByteArray lastLine = w.session().rawFrames.line(5999);

    const qint64 cut = log.size() / 4 + 7;
    QVERIFY(QFile::resize(path, cut));

    // Stepping and the chart read beacons the file no longer has: no crash.
    auto *navigator = f.named<QScrollBar>("HScroll1");
    navigator->setValue(3000);
    navigator->setValue(2);
    auto *option = f.named<QRadioButton>("Option1(5)");
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));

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

    // The exports and the screenshot run to their end.
    f.named<QAction>("WriteCSVFile")->trigger();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("pass1.csv"))));
    navigator->setValue(3000);
    f.named<QAction>("WriteTLMFile")->trigger();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("pass1.tlm"))));
    MessageBoxWatcher watcher; // a converter that is not there is said in a message box
    watcher.arm();
    f.named<QAction>("MnuScreenshot")->trigger();
    QVERIFY(f.named<QLineEdit>("Text4")->toolTip().size() > 0);
}

QTEST_MAIN(TestChangedLog)
#include "tst_changedlog.moc"
