// SPDX-License-Identifier: GPL-3.0-or-later

// The exports through the window: "Write CSV File", "Write TLM File" and the "S" button, with the
// logs real files and the image converter a fake (or, once, the real one). Messages are read from
// the status line's tooltip, which holds them whole: the box itself may shorten a long path.

#include "TestFiles.h"
#include "UiTestSupport.h"
#include "ui/StatusLine.h"

#include "export/ImageConverter.h"
#include "ui/ExportCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace torven;
using namespace torven::testing;

namespace {

const QString kData = QStringLiteral(TORVEN_TEST_DATA "/export/");

// The hand-checked three-beacon log, under a name of our choosing.
QString copyFixtureLog(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    QFile::copy(kData + "three_beacons.kss", path);
    return path;
}

// Every pixel of the rectangle has the window's grey: nothing was drawn there.
bool onlyBackground(const QImage &image, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != qRgb(240, 240, 240))
                return false;
    return true;
}

} // namespace

class TestExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void nothingReadYet_data();
    void nothingReadYet();
    void csvOfTheWholeBatch();
    void tlmOfTheBeaconOnScreen();
    void tlmWithoutABeacon_data();
    void tlmWithoutABeacon();
    void neverOverwritesALogOfTheBatch();
    void failedWriteIsReportedAndOldFileStays();
    void screenshotLeavesOutBAndS();
    void screenshotWithoutAConverter();
    void screenshotFolderMissing();
    void screenshotThroughTheBundledConverter();

private:
    QTemporaryDir m_logs;
};

void TestExports::initTestCase()
{
    applyLook();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // No nconvert anywhere: the bundled converter is the one to use.
    qputenv("PATH", QByteArray());
}

void TestExports::cleanup()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestExports::nothingReadYet_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("CSV") << "WriteCSVFile";
    QTest::newRow("TLM") << "WriteTLMFile";
    QTest::newRow("screenshot") << "Command1";
}

void TestExports::nothingReadYet()
{
    QFETCH(QString, command);
    WindowFixture f(QByteArray("IMAGE_PATH=") + m_logs.path().toUtf8() + "/\r\n");
    const QStringList before = QDir(m_logs.path()).entryList(QDir::Files);
    if (auto *action = f.named<QAction>(command))
        action->trigger();
    else
        f.named<QPushButton>(command)->click();
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), QStringLiteral("no input file"));
    QCOMPARE(QDir(m_logs.path()).entryList(QDir::Files), before);
    QCOMPARE(f.launcher->starts, 0);
}

void TestExports::csvOfTheWholeBatch()
{
    // Two logs in one batch: the file holds both and is named after the last one read.
    const QString first = copyFixtureLog(m_logs, "a.pass.kss");
    const QString last = copyFixtureLog(m_logs, "b.pass.kss");
    const QString target = m_logs.filePath("b.csv");
    QVERIFY(writeFile(target, "an older file\r\n"));
    WindowFixture f;
    f.open({last, first});
    f.named<QAction>("WriteCSVFile")->trigger();

    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), target + " has been written");
    const QByteArray one = readAll(kData + "three_beacons.csv");
    const QByteArray header = one.left(one.indexOf("\r\n") + 2);
    QCOMPARE(readAll(target), one + one.mid(header.size()));
}

void TestExports::tlmOfTheBeaconOnScreen()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString log = copyFixtureLog(m_logs, "pass2.kss");
    WindowFixture f;
    f.open({log});
    // Beacon 2 has an OBC mode without a name: the report gives its number.
    f.named<QScrollBar>("HScroll1")->setValue(2);
    f.named<QAction>("WriteTLMFile")->trigger();

    const QString target = m_logs.filePath("pass2.tlm");
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), target + " has been written");
    QCOMPARE(readAll(target), readAll(kData + "three_beacons_2_de.tlm"));
}

void TestExports::tlmWithoutABeacon_data()
{
    QTest::addColumn<bool>("beaconsBefore");   // a batch with beacons came first
    QTest::addColumn<QByteArray>("oldReport"); // zero.tlm before; null: none
    QTest::newRow("started fresh") << false << QByteArray();
    QTest::newRow("after a batch with beacons") << true << QByteArray();
    QTest::newRow("an older report stays") << true << QByteArray("older report\r\n");
}

void TestExports::tlmWithoutABeacon()
{
    QFETCH(bool, beaconsBefore);
    QFETCH(QByteArray, oldReport);
    const QString target = m_logs.filePath("zero.tlm");
    QFile::remove(target);
    if (!oldReport.isNull())
        QVERIFY(writeFile(target, oldReport));
    const QString empty = m_logs.filePath("zero.kss");
    QVERIFY(writeFile(empty, stampFrame("2024-01-01 00:00:00")));
    WindowFixture f;
    if (beaconsBefore)
        f.open({copyFixtureLog(m_logs, "pass5.kss")});
    f.open({empty});
    QCOMPARE(f.window->session().records.recordCount(), 0);
    f.named<QAction>("WriteTLMFile")->trigger();

    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), QStringLiteral("no beacon to write"));
    QCOMPARE(QFileInfo::exists(target), !oldReport.isNull());
    if (!oldReport.isNull())
        QCOMPARE(readAll(target), oldReport);
}

void TestExports::neverOverwritesALogOfTheBatch()
{
    // A log named like the CSV it would give: nothing is written over it.
    const QString log = copyFixtureLog(m_logs, "pass1.csv");
    const QByteArray bytes = readAll(log);
    WindowFixture f;
    f.open({log});
    f.named<QAction>("WriteCSVFile")->trigger();
    const QString status = f.named<QLineEdit>("Text4")->toolTip();
    QVERIFY2(status.startsWith(log) && !status.endsWith(" has been written"), qPrintable(status));
    QCOMPARE(readAll(log), bytes);
}

void TestExports::failedWriteIsReportedAndOldFileStays()
{
    // The report's name is taken by a folder: it cannot be replaced.
    const QString log = copyFixtureLog(m_logs, "pass3.kss");
    const QString target = m_logs.filePath("pass3.tlm");
    QVERIFY(QDir(m_logs.path()).mkpath("pass3.tlm"));
    WindowFixture f;
    f.open({log});
    f.named<QAction>("WriteTLMFile")->trigger();
    const QString status = f.named<QLineEdit>("Text4")->toolTip();
    QVERIFY2(status.startsWith(target + " could not be written: "), qPrintable(status));
    QVERIFY(QFileInfo(target).isDir());
}

void TestExports::screenshotLeavesOutBAndS()
{
    QTemporaryDir shots;
    const QString log = copyFixtureLog(m_logs, "kss_pass4.kss");
    WindowFixture f(QByteArray("IMAGE_PATH=") + shots.path().toUtf8() + "/\r\n");
    // Shown, as a user sees it: its first resize gives the canvas the client area's size.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.open({log});
    f.named<QPushButton>("Command1")->click();

    const QString bmp = shots.filePath("bmp_pass4.bmp");
    const QString png = shots.filePath("bmp_pass4.png");
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), png + " converted and saved");
    QCOMPARE(f.launcher->starts, 1);
    QCOMPARE(QFileInfo(f.launcher->lastProgram).fileName(), QStringLiteral("torven1-imgconv"));
    QCOMPARE(f.launcher->lastArguments, imageconverter::arguments(bmp));

    const QImage image = QImage(bmp).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(688, 504));
    QCOMPARE(image.pixel(2, 2), qRgb(240, 240, 240));
    // Both "S" and "B" are back on the window...
    auto *button = f.named<QPushButton>("Command1");
    auto *bars = f.named<QCheckBox>("Check1");
    QVERIFY(!button->isHidden());
    QVERIFY(!bars->isHidden());
    // ...and the picture is the window without them, pixel for pixel, as it stood at the click
    // (the status line still named the log).
    QWidget *client = f.window->client();
    f.window->statusLine().show(log, log);
    QImage withThem(client->size(), QImage::Format_RGB32);
    client->render(&withThem);
    button->hide();
    bars->hide();
    QImage withoutThem(client->size(), QImage::Format_RGB32);
    client->render(&withoutThem);
    button->show();
    bars->show();
    QVERIFY(image == withoutThem);
    QVERIFY(image.copy(button->geometry()) != withThem.copy(button->geometry()));
    const QRect barsRect(bars->mapTo(client, QPoint(0, 0)), bars->size());
    QVERIFY(image.copy(barsRect) != withThem.copy(barsRect));
    QVERIFY(onlyBackground(image, button->geometry()));
}

void TestExports::screenshotWithoutAConverter()
{
    QTemporaryDir shots;
    const QString log = copyFixtureLog(m_logs, "pass5.kss");
    WindowFixture f(QByteArray("IMAGE_PATH=") + shots.path().toUtf8() + "/\r\n");
    f.launcher->succeeds = false;
    f.open({log});
    MessageBoxWatcher watcher;
    watcher.arm();
    f.named<QPushButton>("Command1")->click();

    const QString bmp = shots.filePath("pass5.bmp");
    QCOMPARE(watcher.seen, 1);
    QCOMPARE(watcher.text, QStringLiteral("nconvert.exe not found"));
    QCOMPARE(watcher.title, QStringLiteral("Error"));
    QCOMPARE(watcher.icon, QMessageBox::Information);
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), bmp + " saved");
    QVERIFY(QFileInfo::exists(bmp));
}

void TestExports::screenshotFolderMissing()
{
    const QString log = copyFixtureLog(m_logs, "pass6.kss");
    const QString folder = m_logs.filePath("no such folder/");
    WindowFixture f(QByteArray("IMAGE_PATH=") + folder.toUtf8() + "\r\n");
    f.open({log});
    f.named<QPushButton>("Command1")->click();

    const QString status = f.named<QLineEdit>("Text4")->toolTip();
    QVERIFY2(status.startsWith(folder + "pass6.bmp could not be saved: "), qPrintable(status));
    QCOMPARE(f.launcher->starts, 0);
    QVERIFY(!f.named<QPushButton>("Command1")->isHidden());
    QVERIFY(!f.named<QCheckBox>("Check1")->isHidden());
}

void TestExports::screenshotThroughTheBundledConverter()
{
    // The real thing: a detached torven1-imgconv from beside the program (the test's own
    // folder) turns the BMP into a PNG and deletes it. A folder name full of shell characters
    // shows no shell is involved.
    const QString converter = QCoreApplication::applicationDirPath() + "/torven1-imgconv";
    if (!QFileInfo::exists(converter))
        QSKIP("torven1-imgconv is not built beside the tests");
    QTemporaryDir shots;
    QVERIFY(QDir(shots.path()).mkpath("it's $(x); `y` & z"));
    const QString folder = shots.filePath("it's $(x); `y` & z/");
    const QString log = copyFixtureLog(m_logs, "pass7.kss");
    WindowFixture f(QByteArray("IMAGE_PATH=") + folder.toUtf8() + "\r\n",
                    std::make_unique<DetachedProcessLauncher>());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.open({log});
    f.named<QPushButton>("Command1")->click();

    const QString png = folder + "pass7.png";
    QCOMPARE(f.named<QLineEdit>("Text4")->toolTip(), png + " converted and saved");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(png) && !QFileInfo::exists(folder + "pass7.bmp"),
                             20000);
    const QImage image(png);
    QCOMPARE(image.size(), QSize(688, 504));
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0); // the window's grey is transparent
}

QTEST_MAIN(TestExports)
#include "tst_exports.moc"
