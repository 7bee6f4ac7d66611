// SPDX-License-Identifier: GPL-3.0-or-later

// The real executable, started the way the window starts it: an argument list, no shell.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Built from the TORVEN_BIN_DIR macro given at build time. initTestCase stops the run early when
// this file is missing, so the tests do not each fail on a process that never starts.
const QString kConverter = QStringLiteral(TORVEN_BIN_DIR "/torven1-imgconv");

// Each option is its own list entry and the BMP path comes last. exitStatusAndOutput_data removes
// "-quiet" or "-D" by exact value and passes "@" in the path's place, so a change to this list
// reaches every data row.
QStringList windowArguments(const QString &bmp)
{
    return {"-out",    "png", "-transpcolor", "240", "240", "240",
            "-colors", "256", "-quiet",       "-D",  bmp};
}

// exitCode stays -1 when the run timed out or did not exit normally. No row expects that value, so
// such a run fails its comparison instead of passing.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runConverter(const QStringList &arguments, const QString &workingDirectory)
{
    // QProcess::start with a program and a list hands each string over as one argument, with no
    // shell to split or expand it.
    QProcess process;
    // The working directory is the test's temporary folder. Anything a shell would create by a
    // relative name lands there, where shellCharactersArePlain lists the entries.
    process.setWorkingDirectory(workingDirectory);
    process.start(kConverter, arguments);
    Run run;
    // Waits up to 60 seconds. On a timeout or an abnormal exit, the default Run comes back with
    // empty output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Most of the 48 × 32 picture is the 240,240,240 background, so corner pixel (0,0) should turn
// transparent. The blue line on row 16, from x=4 to x=43, must survive and is checked at (10,16).
QImage screenshotLike()
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(qRgb(240, 240, 240));
    for (int x = 4; x < 44; ++x)
        image.setPixel(x, 16, qRgb(0, 0, 255));
    return image;
}

} // namespace

class TestImgconvProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shellCharactersArePlain();
    void exitStatusAndOutput_data();
    void exitStatusAndOutput();
    void bmpCutShortStays_data();
    void bmpCutShortStays();
};

void TestImgconvProcess::initTestCase()
{
    QVERIFY2(QFile::exists(kConverter), qPrintable(kConverter));
}

void TestImgconvProcess::shellCharactersArePlain()
{
    QTemporaryDir root;
    // The name holds quotes, a semicolon, both command substitution forms and an ampersand. If a
    // shell split or ran it, the name would no longer match, or a file named pwned would appear in
    // the root folder.
    const QString folderName = QStringLiteral("shots 'a' \"b\"; $(touch pwned) `touch pwned` & c");
    QVERIFY(QDir(root.path()).mkdir(folderName));
    const QString folder = root.filePath(folderName);
    // The file name adds a pipe and a redirection, which a shell would turn into extra commands or
    // extra files.
    const QString bmp = folder + QStringLiteral("/pass 1;$(touch pwned)|x>y.bmp");
    QVERIFY(screenshotLike().save(bmp, "BMP"));

    const Run run = runConverter(windowArguments(bmp), root.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.isEmpty());
    // With -D, a converted input is deleted.
    QVERIFY(!QFile::exists(bmp));
    const QImage png(folder + QStringLiteral("/pass 1;$(touch pwned)|x>y.png"));
    QCOMPARE(png.size(), QSize(48, 32));
    QCOMPARE(qAlpha(png.pixel(0, 0)), 0);
    QCOMPARE(png.pixel(10, 16), qRgb(0, 0, 255));
    // Nothing was run by a shell, and nothing else was written.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{folderName});
    // Only the PNG may remain: the BMP is gone, and no temporary or redirected file stays behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"pass 1;$(touch pwned)|x>y.png"});
}

// Exit code 0 means converted, 1 means an input that could not be converted, and 2 means a bad
// command line. For code 2 the BMP stays even with -D, because bmpKept is true in those rows.
void TestImgconvProcess::exitStatusAndOutput_data()
{
    QTest::addColumn<QStringList>("args"); // "@" stands for the BMP's path
    QTest::addColumn<bool>("bmpExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("printsError");
    QTest::addColumn<bool>("bmpKept");

    const QStringList window = windowArguments("@");
    QStringList verbose = window;
    verbose.removeAll("-quiet");
    QStringList keep = window;
    keep.removeAll("-D");

    QTest::newRow("converted, quiet") << window << true << 0 << false << false;
    QTest::newRow("converted without -D keeps the BMP") << keep << true << 0 << false << true;
    QTest::newRow("missing input, quiet") << window << false << 1 << false << false;
    QTest::newRow("missing input") << verbose << false << 1 << true << false;
    QTest::newRow("unknown option, quiet")
        << (QStringList{"-resize"} + window) << true << 2 << false << true;
    QTest::newRow("unknown option")
        << (QStringList{"-resize"} + verbose) << true << 2 << true << true;
    // -quiet comes after the bad value 300, yet stderr must stay empty. The whole command line is
    // therefore read before any error is shown.
    QTest::newRow("bad colour, quiet at the end")
        << QStringList{"-out", "png", "-colors", "300", "-D", "@", "-quiet"} << true << 2 << false
        << true;
    QTest::newRow("no arguments") << QStringList{} << false << 2 << true << false;
}

void TestImgconvProcess::exitStatusAndOutput()
{
    QFETCH(QStringList, args);
    QFETCH(bool, bmpExists);
    QFETCH(int, exitCode);
    QFETCH(bool, printsError);
    QFETCH(bool, bmpKept);

    QTemporaryDir dir;
    const QString bmp = dir.filePath("pass1.bmp");
    if (bmpExists)
        QVERIFY(screenshotLike().save(bmp, "BMP"));
    // The anchors make sure only an entry that is exactly "@" is replaced.
    args.replaceInStrings(QRegularExpression("^@$"), bmp);

    const Run run = runConverter(args, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(!run.err.isEmpty(), printsError);
    // Standard output must be empty whenever an error is printed, and whenever -quiet is given. A
    // verbose success is not checked.
    if (printsError)
        QVERIFY(run.out.isEmpty());
    else if (args.contains("-quiet"))
        QVERIFY(run.out.isEmpty());
    QCOMPARE(QFile::exists(bmp), bmpKept);
    // A PNG exists exactly when the run succeeded.
    QCOMPARE(QFile::exists(dir.filePath("pass1.png")), exitCode == 0);
}

void TestImgconvProcess::bmpCutShortStays_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("quiet") << true;
    QTest::newRow("with its reason") << false;
}

void TestImgconvProcess::bmpCutShortStays()
{
    // A screenshot cut short (a full disk, a copy broken off): with -D it is neither converted
    // nor deleted.
    QFETCH(bool, quiet);
    QTemporaryDir dir;
    const QString bmp = dir.filePath("pass1.bmp");
    QVERIFY(screenshotLike().save(bmp, "BMP"));
    QFile file(bmp);
    // Keeps a third of the bytes. cut is compared after the run to show the file was left
    // untouched.
    QVERIFY(file.resize(file.size() / 3));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll();
    file.close();
    QStringList args = windowArguments(bmp);
    if (!quiet)
        args.removeAll("-quiet");

    const Run run = runConverter(args, dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    if (quiet)
        QVERIFY(run.err.isEmpty());
    else
        QVERIFY2(run.err.contains("pass1.bmp: the picture is cut short"), run.err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), cut);
    // Hidden entries are listed too, so a hidden temporary file left behind would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"pass1.bmp"});
}

QTEST_APPLESS_MAIN(TestImgconvProcess)
#include "tst_imgconvprocess.moc"
