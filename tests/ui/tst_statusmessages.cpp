// SPDX-License-Identifier: GPL-3.0-or-later

// What the status line tells after a batch, as the user sees it in the 457-pixel box: failures
// that show their end however long the path, names with control characters, logs that are no
// regular files, and the bytes the framing rules skipped.

#include "UiTestSupport.h"

#include "ui/OpenCommand.h"
#include "ui/StatusLine.h"

#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

using namespace torven;
using namespace torven::testing;

namespace {

// The text fits the box: nothing of it is scrolled out of sight.
bool fitsTheBox(const QLineEdit *box)
{
    return box->fontMetrics().horizontalAdvance(box->text()) <= box->width() - 4;
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

class TestStatusMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void failureShowsItsEnd_data();
    void failureShowsItsEnd();
    void skippedBytesAreTold_data();
    void skippedBytesAreTold();
    void readAgainWithStandardFraming();
    void messageShowsForItsWholeTime();
    void stateChangeAndLastWordOfReception();

private:
    QString log(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_logs->filePath(name);
        return writeFile(path, bytes) ? path : QString();
    }

    std::unique_ptr<QTemporaryDir> m_logs;
};

void TestStatusMessages::initTestCase()
{
    applyLook();
}

void TestStatusMessages::init()
{
    m_logs = std::make_unique<QTemporaryDir>();
}

void TestStatusMessages::failureShowsItsEnd_data()
{
    QTest::addColumn<QString>("folders"); // below the test's folder
    QTest::addColumn<QString>("name");    // a FIFO: never read, refused at once
    QTest::addColumn<QString>("shownName");

    const QString archive = "home/op/archive/torven-1/ground-station-bremen/2024";
    QTest::newRow("short path") << ""
                                << "pass1.kss"
                                << "pass1.kss";
    QTest::newRow("archive path") << archive << "pass1.kss"
                                  << "pass1.kss";
    QTest::newRow("very deep archive path")
        << archive + "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/a/b/c/d/e/f/g/h"
        << "pass1.kss"
        << "pass1.kss";
    QTest::newRow("line end and escape in the name") << ""
                                                     << "pass\n1\x1b[2J.kss"
                                                     << "pass\\n1\\x1B[2J.kss";
    // A name too long for the box on its own: its middle goes, its extension stays.
    QTest::newRow("very long file name") << archive << QString(120, 'x') + ".kss"
                                         << ".kss";
}

void TestStatusMessages::failureShowsItsEnd()
{
    QFETCH(QString, folders);
    QFETCH(QString, name);
    QFETCH(QString, shownName);

    QVERIFY(QDir(m_logs->path()).mkpath(folders.isEmpty() ? "." : folders));
    const QString fifo = QDir(m_logs->filePath(folders)).filePath(name);
    QVERIFY(makeFifo(fifo));
    const QString before = log("before.kss", beaconLog(2, 10));

    WindowFixture f;
    f.open({before, fifo});

    // The FIFO ends the batch like any log that cannot be opened; the log before it stays.
    QCOMPARE(f.window->session().records.recordCount(), 2);
    const QLineEdit *box = f.named<QLineEdit>("Text4");
    const QString ending = " could not be opened: not a regular file";
    QVERIFY2(box->text().endsWith(shownName + ending), qPrintable(box->text()));
    QVERIFY2(fitsTheBox(box), qPrintable(box->text()));
    QVERIFY(!box->text().contains(u'\n'));
    // The tooltip holds the whole message, escaped too.
    QVERIFY(box->toolTip().endsWith(ending));
    QVERIFY(box->toolTip().startsWith(m_logs->path()));
    QCOMPARE(box->toolTip().contains(u'\x1b'), false);
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());
}

void TestStatusMessages::skippedBytesAreTold_data()
{
    QTest::addColumn<QByteArray>("a");     // the first log of the batch
    QTest::addColumn<QByteArray>("b");     // the second
    QTest::addColumn<bool>("failingLog");  // a third that cannot be opened
    QTest::addColumn<QString>("expected"); // {last} stands for the last log's path

    const QByteArray clean = QByteArray::fromHex("C000 41C0 C000 42C0");
    // A line end after a frame takes the next frame with it: 2 + 4 bytes.
    const QByteArray lineEnd = QByteArray::fromHex("C000 41C0 0D0A C000 42C0 C000 43C0");
    const QByteArray oneAtTheEnd = QByteArray::fromHex("C000 44C0 0A");
    // The command that may read them.
    const QString hint = QStringLiteral(" (File \u203a Read Again with Standard KISS Framing)");
    QTest::newRow("none") << clean << clean << false << "{last}";
    QTest::newRow("line end between frames")
        << lineEnd << clean << false << "6 bytes outside frames skipped" + hint;
    QTest::newRow("a single byte")
        << clean << oneAtTheEnd << false << "1 byte outside frames skipped" + hint;
    QTest::newRow("added up over the batch")
        << lineEnd << oneAtTheEnd << false << "7 bytes outside frames skipped" + hint;
    QTest::newRow("thousands, grouped") << clean + QByteArray(12034, 'x') << clean << false
                                        << "12,034 bytes outside frames skipped" + hint;
    // The failure stays whole and last, where the box always shows the end.
    QTest::newRow("with a failure after it")
        << lineEnd << clean << true
        << "6 bytes outside frames skipped" + hint +
               "; {last} could not be opened: not a regular file";
    QTest::newRow("failure alone")
        << clean << clean << true << "{last} could not be opened: not a regular file";
}

void TestStatusMessages::skippedBytesAreTold()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, failingLog);
    QFETCH(QString, expected);

    QStringList batch{log("a.kss", a), log("b.kss", b)};
    if (failingLog) {
        batch << m_logs->filePath("c.kss");
        QVERIFY(makeFifo(batch.last()));
    }

    WindowFixture f;
    f.open(batch);
    expected.replace("{last}", batch.last());
    const QLineEdit *box = f.named<QLineEdit>("Text4");
    QCOMPARE(box->toolTip(), expected);
    // The box may shorten the path in the middle, never the file name or what follows it.
    const qsizetype at = expected.indexOf(batch.last());
    if (at >= 0)
        QVERIFY2(box->text().endsWith(QFileInfo(batch.last()).fileName() +
                                      expected.mid(at + batch.last().size())),
                 qPrintable(box->text()));
    else
        QCOMPARE(box->text(), expected);
}

void TestStatusMessages::readAgainWithStandardFraming()
{
    // A station that ends every frame with CR LF: by the log rules only the first frame is read.
    QByteArray crlf = beaconLog(12, 10);
    crlf.replace("\xC0\xC0", "\xC0\r\n\xC0");
    const QString path = log("crlf.kss", crlf);

    WindowFixture f;
    auto *readAgain = f.named<QAction>("MnuReadStandardFraming");
    QVERIFY(readAgain);
    QVERIFY(!readAgain->isEnabled()); // nothing read yet
    f.open({path});
    QCOMPARE(f.window->session().records.recordCount(), 0);
    const QLineEdit *box = f.named<QLineEdit>("Text4");
    QVERIFY2(box->toolTip().endsWith(" (File \u203a Read Again with Standard KISS Framing)"),
             qPrintable(box->toolTip()));
    QVERIFY2(box->text() == box->toolTip(), qPrintable(box->text()));
    QVERIFY(readAgain->isEnabled());
    // The message stays whole in the box also for an eight-digit count.
    BatchResult huge;
    huge.skippedBytes = 12345678;
    const QString longest = ui::OpenCommand::batchMessage(huge);
    QCOMPARE(ui::StatusLine::fitted(longest, {}, box->fontMetrics(), box->width() - 5), longest);

    readAgain->trigger();
    QCOMPARE(resets(*f.window), QList<int>({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    QCOMPARE(box->toolTip(), path); // nothing skipped
    QVERIFY(!readAgain->isEnabled());
    QVERIFY(f.named<QAction>("MenuFileOpen")->isEnabled());

    // A log without bytes outside frames has nothing more to give.
    f.open({path});
    QVERIFY(readAgain->isEnabled());
    f.open({log("clean.kss", beaconLog(3))});
    QVERIFY(!readAgain->isEnabled());
}

void TestStatusMessages::messageShowsForItsWholeTime()
{
    // Real time, with a second of room either way; the status line's timer never fires early.
    QWidget client;
    ui::StatusLine line(&client);
    line.setStandingText(QStringLiteral("connected, 1 frame"));
    QCOMPARE(line.text(), QStringLiteral("connected, 1 frame"));

    line.show(QStringLiteral("X"));
    QTest::qWait(3000);
    // The same message again: its time starts again, and new counts wait behind it.
    line.show(QStringLiteral("X"));
    line.setStandingText(QStringLiteral("connected, 2 frames"));
    QCOMPARE(line.text(), QStringLiteral("X"));
    QTest::qWait(ui::StatusLine::kMessageMs - 1000);
    QCOMPARE(line.text(), QStringLiteral("X"));
    QTRY_COMPARE_WITH_TIMEOUT(line.text(), QStringLiteral("connected, 2 frames"), 2000);
    // With no message showing, the counts show as they come.
    line.setStandingText(QStringLiteral("connected, 3 frames"));
    QCOMPARE(line.text(), QStringLiteral("connected, 3 frames"));
}

void TestStatusMessages::stateChangeAndLastWordOfReception()
{
    QWidget client;
    ui::StatusLine line(&client);
    line.setStandingText(QStringLiteral("connected, 1 frame"));
    line.show(QStringLiteral("X"));
    // A change of reception's state shows at once.
    line.showStandingText(QStringLiteral("connection lost, retrying in 1 s"));
    QCOMPARE(line.text(), QStringLiteral("connection lost, retrying in 1 s"));
    // Without a standing text a message stays: after Disconnect, and before any reception.
    line.clearStandingText();
    line.show(QStringLiteral("disconnected — recorded in /tmp/a.kss"));
    QTest::qWait(ui::StatusLine::kMessageMs + 500);
    QCOMPARE(line.text(), QStringLiteral("disconnected — recorded in /tmp/a.kss"));
}

QTEST_MAIN(TestStatusMessages)
#include "tst_statusmessages.moc"
