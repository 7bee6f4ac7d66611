// SPDX-License-Identifier: GPL-3.0-or-later

#include "export/BmpFile.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;

// Qt Test class that checks saveBmp: a written picture reads back correctly, and a failed save is
// reported and leaves no file behind.
class TestBmpFile : public QObject
{
    Q_OBJECT

private slots:
    void savedPictureReadsBack();
    void unwritableFolderIsReported_data();
    void unwritableFolderIsReported();
};

void TestBmpFile::savedPictureReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pass1.bmp"));
    // A file that is not a picture already sits at the target path, so the save has to replace it.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older picture");
    old.close();

    QImage shot(688, 504, QImage::Format_RGB32);
    shot.fill(QColor(240, 240, 240));
    shot.setPixel(10, 20, qRgb(0, 0, 192));
    QCOMPARE(saveBmp(shot, path), QString());

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage back = reader.read();
    QCOMPARE(back.size(), QSize(688, 504));
    // A pixel away from the corners and off the middle catches a picture written upside down or
    // shifted.
    QCOMPARE(back.pixel(10, 20), qRgb(0, 0, 192));
    QCOMPARE(back.pixel(0, 0), qRgb(240, 240, 240));
}

void TestBmpFile::unwritableFolderIsReported_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("folder is a file") << "plain-file";
}

void TestBmpFile::unwritableFolderIsReported()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    QImage shot(8, 8, QImage::Format_RGB32);
    shot.fill(Qt::white);
    // The folder is either absent or a plain file, so the path below it cannot be created.
    const QString path = dir.filePath(folder + QStringLiteral("/pass1.bmp"));
    QVERIFY(!saveBmp(shot, path).isEmpty());
    // A failed save must not leave a partial file at the target path.
    QVERIFY(!QFile::exists(path));
    // A null QImage must also be refused, and no file may be created for it.
    QVERIFY(!saveBmp(QImage(), dir.filePath(QStringLiteral("empty.bmp"))).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("empty.bmp"))));
}

QTEST_MAIN(TestBmpFile)
#include "tst_bmp_file.moc"
