// SPDX-License-Identifier: GPL-3.0-or-later

#include "PngConverter.h"
#include "TestFiles.h"

#include <cmath>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace torven::imgconv;
using Kind = ConvertProblem::Kind;

// Lets Kind serve as a QTest data column in failureKeepsInput_data.
Q_DECLARE_METATYPE(ConvertProblem::Kind)

using namespace torven::testing;

namespace {

// The window background. windowOptions makes this exact colour transparent, and the tests expect
// every other colour to stay opaque.
const QRgb kBackground = qRgb(240, 240, 240);

// A picture with `count` distinct colours (none of them the background), each pixel one of them,
// and a block of background when asked.
QImage distinctColors(int count, bool withBackground)
{
    // 64 × 64 gives 4096 pixels, and pixel index modulo count picks the colour. Red is i%256,
    // green is 255 minus that, and blue steps by 40 per 256. For count 257, i=256 gives
    // (0,255,40), which differs from i=0's (0,255,0). Red 240 always comes with green 15, so the
    // background is never produced.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int i = (y * image.width() + x) % count;
            image.setPixel(x, y, qRgb(i % 256, 255 - i % 256, (i / 256) * 40));
        }
    if (withBackground)
        for (int y = 10; y < 30; ++y)
            for (int x = 5; x < 50; ++x)
                image.setPixel(x, y, kBackground);
    return image;
}

// Smooth colour ramps with thousands of colours, like anti-aliased text and chart lines, plus
// the window background and colours right next to it and black, which must all stay opaque.
QImage richPicture()
{
    // Red follows x and green follows y over 0..255. Blue follows x+y, and 278 is 159+119, the
    // largest x+y.
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 159, y * 255 / 119, (x + y) * 255 / 278));
    auto fill = [&](int x0, int y0, int w, int h, QRgb c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                image.setPixel(x, y, c);
    };
    // A block of exact background, then three colours one step from it in one or all channels,
    // then black. The quantising tests require only the exact background to become transparent.
    fill(10, 10, 60, 40, kBackground);
    fill(70, 10, 10, 40, qRgb(239, 240, 240));
    fill(80, 10, 10, 40, qRgb(240, 240, 241));
    fill(90, 10, 10, 40, qRgb(241, 241, 241));
    fill(100, 10, 10, 40, qRgb(0, 0, 0));
    // Every seventh pixel of row 100 (x = 0, 7, …, 154) is a lone background pixel, checked pixel
    // by pixel like the rest.
    for (int x = 0; x < image.width(); x += 7) // single background pixels between others
        image.setPixel(x, 100, kBackground);
    return image;
}

QImage filled(QRgb color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Counts whole QRgb values, alpha included. For RGB32 pictures alpha is always 255, so only the
// colour matters.
int distinctCount(const QImage &image)
{
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colors.insert(image.pixel(x, y));
    return int(colors.size());
}

// The PNG's chunk types in file order and the IHDR colour type.
struct PngLayout
{
    QList<QByteArray> chunks;
    int colorType = -1;
};

// Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, the data
// and a 4-byte CRC, so the next chunk starts 12 + length bytes later. A file that cannot be opened
// gives no chunks and colorType -1.
PngLayout pngLayout(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    PngLayout layout;
    qsizetype at = 8;
    while (at + 8 <= data.size()) {
        const auto length = qFromBigEndian<quint32>(data.constData() + at);
        const QByteArray type = data.mid(at + 4, 4);
        if (type == "IHDR")
            layout.colorType = quint8(data.at(at + 8 + 9));
        layout.chunks.append(type);
        at += 12 + qsizetype(length);
    }
    return layout;
}

// Empty when there is no problem; it is used only as a failure message.
QString problemText(const ConvertResult &result)
{
    return result.problem ? result.problem->where + QStringLiteral(": ") + result.problem->what
                          : QString();
}

// Returns an empty path when saving fails, so callers can check the result with QVERIFY.
QString saveBmp(const QImage &image, const QString &path)
{
    return image.save(path, "BMP") ? path : QString();
}

// A run-length BMP (RLE8, or RLE4 when `bits` is 4): the headers, the palette and the runs as
// given, bottom row first.
QByteArray runLengthBmp(int width, int height, const QByteArray &runs, int bits = 8)
{
    // Index 0 is the dark colour a test shows as '.' without window options. Indexes 1, 2 and 3
    // are the 'r', 'g' and 'b' of runLengthPixels_data.
    const QList<QRgb> palette = {qRgb(10, 20, 30), qRgb(255, 0, 0), qRgb(0, 255, 0),
                                 qRgb(0, 0, 255)};
    QByteArray bmp;
    auto u16 = [&](quint16 v) { bmp.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    };
    // The 14-byte file header plus the 40-byte info header plus four 4-byte palette entries gives
    // pixel data at offset 70.
    const quint32 dataAt = 14 + 40 + 4 * quint32(palette.size());
    bmp.append("BM");
    u32(dataAt + quint32(runs.size()));
    u32(0);
    u32(dataAt);
    u32(40);
    u32(quint32(width));
    u32(quint32(height));
    u16(1);
    u16(quint16(bits));
    // The BMP compression field: 1 for RLE8, 2 for RLE4.
    u32(bits == 4 ? 2 : 1);
    u32(quint32(runs.size()));
    u32(2835);
    u32(2835);
    u32(quint32(palette.size()));
    u32(0);
    for (const QRgb c : palette)
        bmp.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    return bmp + runs;
}

// The runs of a 6 × 3 picture: "rr..gg" at the bottom, then a delta over the middle row to one
// blue pixel in the top row, then the end of the picture.
const QByteArray kDeltaRuns = QByteArray::fromHex("0201 00020200 0202 0000"
                                                  "00020301 0103 0001");

// The library counterpart of the process test's window arguments. deleteInput matches -D and quiet
// matches -quiet.
ConvertOptions windowOptions(const QString &input, int maxColors = 256)
{
    ConvertOptions o;
    o.outputFormat = QStringLiteral("png");
    o.transparentColor = kBackground;
    o.maxColors = maxColors;
    o.quiet = true;
    o.deleteInput = true;
    o.inputPath = input;
    return o;
}

// Writes part of the picture, then fails, as a full disk would.
class FailingConverter : public PngConverter
{
public:
    using PngConverter::PngConverter;

protected:
    // failedWriteLeavesOldPng expects the old pass1.png byte for byte and no other file
    // afterwards. These 1000 bytes must therefore not survive in the folder.
    bool writeImage(QIODevice &device, const QImage &, QString *error) override
    {
        device.write(QByteArray(1000, 'x'));
        *error = QStringLiteral("no space left on device");
        return false;
    }
};

// Another screenshot under the same name, or another converter run, acts while this one converts.
class RacedConverter : public PngConverter
{
public:
    RacedConverter(ConvertOptions options, QByteArray replacement)
        : PngConverter(options), m_input(options.inputPath), m_replacement(std::move(replacement))
    {}

protected:
    bool writeImage(QIODevice &device, const QImage &image, QString *error) override
    {
        QFile input(m_input);
        // An empty replacement deletes the input. Otherwise WriteOnly truncates the file and the
        // new bytes replace it, all before the PNG is written.
        if (m_replacement.isEmpty())
            input.remove();
        else if (input.open(QIODevice::WriteOnly))
            input.write(m_replacement);
        return PngConverter::writeImage(device, image, error);
    }

private:
    QString m_input;
    QByteArray m_replacement;
};

// A newer screenshot lands under the input's name after the PNG is in place, just before the
// input would be deleted: saved as the window saves it (a new file renamed into place), or
// written over the old one.
class LateRacedConverter : public PngConverter
{
public:
    LateRacedConverter(ConvertOptions options, QByteArray newer, bool inPlace)
        : PngConverter(options), m_input(options.inputPath), m_newer(std::move(newer)),
          m_inPlace(inPlace)
    {}

protected:
    // In place, the same file gets new contents. Otherwise a sibling is written, the old input
    // removed and the sibling renamed over it, so the path now names a different file. Either way
    // the test expects InputChanged and the newer bytes kept.
    void pngInPlace() override
    {
        if (m_inPlace) {
            writeFile(m_input, m_newer);
            return;
        }
        // The rename consumes the ".new" file, so the final listing holds only the BMP and the
        // PNG.
        const QString saved = m_input + QStringLiteral(".new");
        writeFile(saved, m_newer);
        QFile::remove(m_input);
        QFile::rename(saved, m_input);
    }

private:
    QString m_input;
    QByteArray m_newer;
    bool m_inPlace;
};

} // namespace

class TestPngConverter : public QObject
{
    Q_OBJECT

private slots:
    void outputPath_data();
    void outputPath();
    void quantisesRichPicture_data();
    void quantisesRichPicture();
    void keepsFewColorsExactly_data();
    void keepsFewColorsExactly();
    void replacesAnOldPng();
    void runLengthPixels_data();
    void runLengthPixels();
    void failureKeepsInput_data();
    void failureKeepsInput();
    void failedWriteLeavesOldPng();
    void inputChangedDuringConversion_data();
    void inputChangedDuringConversion();
    void newerInputBeforeTheDeleteStays_data();
    void newerInputBeforeTheDeleteStays();
};

// Only the last suffix of the file name is replaced. A dot in a folder name is ignored, and a name
// without a suffix gets ".png" appended. A capitalised suffix becomes lowercase png while the base
// name keeps its case.
void TestPngConverter::outputPath_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "/shots/pass1.bmp"
                           << "/shots/pass1.png";
    QTest::newRow("relative") << "pass1.bmp"
                              << "pass1.png";
    QTest::newRow("dotted folder, name without dot") << "/logs.2019/shot"
                                                     << "/logs.2019/shot.png";
    QTest::newRow("two dots in the name") << "/shots/pass1.a.bmp"
                                          << "/shots/pass1.a.png";
    QTest::newRow("capitals") << "/shots/PASS1.BMP"
                              << "/shots/PASS1.png";
    QTest::newRow("spaces and shell characters") << "/a b/$(x); 'q'.bmp"
                                                 << "/a b/$(x); 'q'.png";
}

void TestPngConverter::outputPath()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(PngConverter::outputPathFor(input, QStringLiteral("png")), output);
}

void TestPngConverter::quantisesRichPicture_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("maxColors");
    QTest::addColumn<double>("maxMeanError"); // per channel, 0..255

    // 257 colours into 256 forces at least two colours to share an entry, yet the mean error must
    // stay at most one step per channel.
    QTest::newRow("257 colours") << distinctColors(257, true) << 256 << 1.0;
    QTest::newRow("thousands of colours") << richPicture() << 256 << 4.0;
    QTest::newRow("thousands of colours into 8") << richPicture() << 8 << 30.0;
}

void TestPngConverter::quantisesRichPicture()
{
    QFETCH(QImage, source);
    QFETCH(int, maxColors);
    QFETCH(double, maxMeanError);
    // The source must have more colours than allowed, otherwise the row would not test quantising.
    QVERIFY(distinctCount(source) > maxColors);

    QTemporaryDir dir;
    const QString bmp = saveBmp(source, dir.filePath("pass1.bmp"));
    QVERIFY(!bmp.isEmpty());
    const ConvertResult result = PngConverter(windowOptions(bmp, maxColors)).convert();
    QVERIFY2(result.ok(), qPrintable(problemText(result)));
    QCOMPARE(result.outputPath, dir.filePath("pass1.png"));
    QVERIFY(!QFile::exists(bmp));

    const PngLayout layout = pngLayout(result.outputPath);
    QCOMPARE(layout.colorType, 3); // indexed
    QVERIFY(layout.chunks.contains("PLTE"));
    // Indexed PNGs carry transparency in a tRNS chunk, and the background must be transparent.
    QVERIFY(layout.chunks.contains("tRNS"));
    QCOMPARE(layout.chunks.last(), QByteArray("IEND"));

    const QImage png(result.outputPath);
    QCOMPARE(png.format(), QImage::Format_Indexed8);
    QVERIFY(png.colorCount() <= maxColors);
    QCOMPARE(png.size(), source.size());
    double error = 0;
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QRgb in = source.pixel(x, y);
            const QRgb out = png.pixel(x, y);
            // Exact background pixels must have alpha 0 and are left out of the error sum. All
            // others, including the near-background blocks, must be fully opaque.
            if (in == kBackground) {
                QVERIFY2(qAlpha(out) == 0,
                         qPrintable(QStringLiteral("(%1,%2) not transparent").arg(x).arg(y)));
                continue;
            }
            QVERIFY2(qAlpha(out) == 255,
                     qPrintable(QStringLiteral("(%1,%2) not opaque").arg(x).arg(y)));
            error += std::abs(qRed(in) - qRed(out)) + std::abs(qGreen(in) - qGreen(out)) +
                     std::abs(qBlue(in) - qBlue(out));
        }
    // The divisor counts every pixel, transparent ones included, times three channels. For
    // richPicture that is 3 × 160 × 120 = 57600.
    const double meanError = error / (3.0 * png.width() * png.height());
    QVERIFY2(meanError <= maxMeanError, qPrintable(QString::number(meanError)));
}

void TestPngConverter::keepsFewColorsExactly_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("maxColors");
    QTest::addColumn<bool>("indexed");

    // Each row fits within the limit, with the background counted as one colour. The 255 colours
    // plus background fill 256, and 7 plus background fill 8. maxColors 0 means no limit, and the
    // result is expected not to be indexed.
    QTest::newRow("three colours and background") << distinctColors(3, true) << 256 << true;
    QTest::newRow("255 colours and background, 256 in all")
        << distinctColors(255, true) << 256 << true;
    QTest::newRow("256 colours, no background") << distinctColors(256, false) << 256 << true;
    QTest::newRow("background only") << filled(kBackground) << 256 << true;
    QTest::newRow("eight colours into 8") << distinctColors(7, true) << 8 << true;
    QTest::newRow("no colour limit") << richPicture() << 0 << false;
}

void TestPngConverter::keepsFewColorsExactly()
{
    QFETCH(QImage, source);
    QFETCH(int, maxColors);
    QFETCH(bool, indexed);
    // Only indexed rows need the source to fit the limit; the unlimited row has thousands of
    // colours.
    if (indexed)
        QVERIFY(distinctCount(source) <= maxColors);

    QTemporaryDir dir;
    const QString bmp = saveBmp(source, dir.filePath("few.bmp"));
    QVERIFY(!bmp.isEmpty());
    const ConvertResult result = PngConverter(windowOptions(bmp, maxColors)).convert();
    QVERIFY2(result.ok(), qPrintable(problemText(result)));

    const QImage png(result.outputPath);
    QCOMPARE(png.size(), source.size());
    QCOMPARE(png.format() == QImage::Format_Indexed8, indexed);
    if (indexed) {
        QCOMPARE(pngLayout(result.outputPath).colorType, 3);
        const int distinct = distinctCount(source);
        // The transparent background takes one palette entry, so 255 colours plus background give
        // exactly 256 entries.
        QCOMPARE(png.colorCount(), distinct); // no colour split or merged
    }
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const QRgb in = source.pixel(x, y);
            const QRgb out = png.pixel(x, y);
            if (in == kBackground)
                QVERIFY2(qAlpha(out) == 0, qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            else
                QVERIFY2(out == in, qPrintable(QStringLiteral("(%1,%2): %3 became %4")
                                                   .arg(x)
                                                   .arg(y)
                                                   .arg(in, 8, 16)
                                                   .arg(out, 8, 16)));
        }
}

void TestPngConverter::replacesAnOldPng()
{
    QTemporaryDir dir;
    const QString png = dir.filePath("pass1.png");
    QFile old(png);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is longer than needed. The new PNG loading as 64 × 64 shows it was replaced
    // rather than partly overwritten, and the listing shows the BMP deleted with no temporary file
    // left.
    old.write("an older screenshot, much longer than the new one would ever need to be");
    old.close();
    const QString bmp = saveBmp(distinctColors(3, true), dir.filePath("pass1.bmp"));
    QVERIFY(PngConverter(windowOptions(bmp)).convert().ok());
    QCOMPARE(QImage(png).size(), QSize(64, 64));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"pass1.png"});
}

void TestPngConverter::runLengthPixels_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<bool>("windowOptions"); // else: no transparent colour, every colour kept
    // Top row first: r, g, b the palette's colours, '.' a pixel the runs leave out, which is
    // transparent with the window's options and else the palette's first colour.
    QTest::addColumn<QStringList>("rows");

    // The same bytes serve two rows: skipped pixels turn transparent with window options, and take
    // palette index 0 without them.
    const QByteArray delta = runLengthBmp(6, 3, kDeltaRuns);
    QTest::newRow("delta skips pixels and a row")
        << delta << true << QStringList{"...b..", "......", "rr..gg"};
    QTest::newRow("delta, no transparent colour")
        << delta << false << QStringList{"...b..", "......", "rr..gg"};
    QTest::newRow("end of line leaves the rest of the row")
        << runLengthBmp(4, 2, QByteArray::fromHex("0101 0000 0402 0000 0001")) << true
        << QStringList{"gggg", "r..."};
    QTest::newRow("end of picture leaves the rows above")
        << runLengthBmp(3, 3, QByteArray::fromHex("0303 0001")) << true
        << QStringList{"...", "...", "bbb"};
    QTest::newRow("indexes as they stand, padded")
        << runLengthBmp(5, 1, QByteArray::fromHex("0003 01020300 0201 0001")) << true
        << QStringList{"rgbrr"};
    QTest::newRow("RLE4 with a delta")
        << runLengthBmp(4, 2, QByteArray::fromHex("0212 00020100 0130 0000 00031230 0001"), 4)
        << true << QStringList{"rgb.", "rg.b"};
}

void TestPngConverter::runLengthPixels()
{
    QFETCH(QByteArray, bmp);
    QFETCH(bool, windowOptions);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    const QString path = dir.filePath("pass1.bmp");
    writeFile(path, bmp);
    ConvertOptions options = ::windowOptions(path);
    if (!windowOptions) {
        options.transparentColor.reset();
        options.maxColors = 0;
    }
    const ConvertResult result = PngConverter(options).convert();
    QVERIFY2(result.ok(), qPrintable(problemText(result)));

    // Converting to ARGB32 makes pixel() return alpha and colour the same way, whether the PNG
    // came out indexed or not.
    const QImage png = QImage(result.outputPath).convertToFormat(QImage::Format_ARGB32);
    // Width is the length of the first row string; height is the number of rows.
    QCOMPARE(png.size(), QSize(int(rows.first().size()), int(rows.size())));
    const QHash<QChar, QRgb> colors = {
        {'r', qRgb(255, 0, 0)},
        {'g', qRgb(0, 255, 0)},
        {'b', qRgb(0, 0, 255)},
        {'.', windowOptions ? qRgba(240, 240, 240, 0) : qRgb(10, 20, 30)}};
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            QVERIFY2(
                png.pixel(x, y) == colors[rows[y][x]],
                qPrintable(
                    QStringLiteral("pixel %1,%2: %3").arg(x).arg(y).arg(png.pixel(x, y), 8, 16)));
}

void TestPngConverter::failureKeepsInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("content"); // empty: no input file
    QTest::addColumn<bool>("pngIsFolder");
    QTest::addColumn<ConvertProblem::Kind>("kind");

    // The scope ends the QBuffer before bmp is copied into rows.
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        distinctColors(3, true).save(&buffer, "BMP");
    }
    QTest::newRow("missing input") << "pass1.bmp" << QByteArray() << false << Kind::ReadFailed;
    QTest::newRow("not a picture")
        << "pass1.bmp" << QByteArray("\xc0\x00\x01\xc0") << false << Kind::ReadFailed;
    // A folder named pass1.png blocks the output, so the write fails and the folder stays.
    QTest::newRow("folder in the PNG's place") << "pass1.bmp" << bmp << true << Kind::WriteFailed;
    // Converting to png would give the input's own path, which is reported as OutputIsInput
    // instead of being overwritten.
    QTest::newRow("input is already the output")
        << "pass1.png" << bmp << false << Kind::OutputIsInput;
    // A BMP read in part is no picture: it stays, and no PNG is made of it.
    QTest::newRow("BMP cut to a third")
        << "pass1.bmp" << bmp.left(bmp.size() / 3) << false << Kind::ReadFailed;
    QTest::newRow("BMP one byte short")
        << "pass1.bmp" << bmp.chopped(1) << false << Kind::ReadFailed;
    const QByteArray runs = runLengthBmp(6, 3, kDeltaRuns);
    QTest::newRow("run-length BMP without its last runs")
        << "pass1.bmp" << runs.chopped(4) << false << Kind::ReadFailed;
    // Keeps the 70 header and palette bytes and the first five bytes of the runs, so the data ends
    // partway through the runs.
    QTest::newRow("run-length BMP cut in a delta")
        << "pass1.bmp" << runs.left(runs.size() - kDeltaRuns.size() + 5) << false
        << Kind::ReadFailed;
    // The header claims 40000 × 40000 pixels, 1.6 billion, with only two bytes of runs. The row
    // expects ReadFailed.
    QTest::newRow("run-length BMP claiming gigabytes")
        << "pass1.bmp" << runLengthBmp(40000, 40000, QByteArray::fromHex("0001")) << false
        << Kind::ReadFailed;
    // The 54 header bytes plus 6 of the 16 palette bytes.
    QTest::newRow("run-length BMP cut in its palette")
        << "pass1.bmp" << runs.left(14 + 40 + 6) << false << Kind::ReadFailed;
}

void TestPngConverter::failureKeepsInput()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, content);
    QFETCH(bool, pngIsFolder);
    QFETCH(ConvertProblem::Kind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(input);
    // Empty content writes no file, so the input is missing.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (pngIsFolder)
        QVERIFY(QDir(dir.path()).mkdir("pass1.png"));
    // The listing before conversion; an identical listing afterwards shows nothing was created or
    // deleted.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const ConvertResult result = PngConverter(windowOptions(path)).convert();
    QVERIFY(!result.ok());
    QCOMPARE(result.problem->kind, kind);
    QVERIFY(!result.problem->what.isEmpty());
    // Nothing deleted, nothing left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    if (!content.isEmpty())
        QCOMPARE(readAll(path), content);
}

void TestPngConverter::failedWriteLeavesOldPng()
{
    QTemporaryDir dir;
    const QString png = dir.filePath("pass1.png");
    const QString bmp = saveBmp(distinctColors(3, true), dir.filePath("pass1.bmp"));
    // The first conversion makes a good PNG and deletes the BMP. A new BMP is then saved at the
    // same path for the failing run.
    QVERIFY(PngConverter(windowOptions(bmp)).convert().ok());
    const QByteArray good = readAll(png);
    QVERIFY(!good.isEmpty());

    QVERIFY(!saveBmp(richPicture(), bmp).isEmpty());
    const ConvertResult result = FailingConverter(windowOptions(bmp)).convert();
    QVERIFY(!result.ok());
    QCOMPARE(result.problem->kind, Kind::WriteFailed);
    // The problem names the PNG path, not the input.
    QCOMPARE(result.problem->where, png);
    QCOMPARE(readAll(png), good);
    QVERIFY(QFile::exists(bmp));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"pass1.bmp", "pass1.png"}));
}

void TestPngConverter::inputChangedDuringConversion_data()
{
    QTest::addColumn<QByteArray>("replacement"); // empty: the input is removed

    QByteArray newer;
    QBuffer buffer(&newer);
    buffer.open(QIODevice::WriteOnly);
    // The QBuffer writes the richPicture BMP into newer.
    QVERIFY(richPicture().save(&buffer, "BMP"));
    QTest::newRow("a newer screenshot replaces it") << newer;
    QTest::newRow("another run converted and deleted it") << QByteArray();
}

void TestPngConverter::inputChangedDuringConversion()
{
    QFETCH(QByteArray, replacement);

    QTemporaryDir dir;
    const QString bmp = saveBmp(distinctColors(3, true), dir.filePath("pass1.bmp"));
    const ConvertResult result = RacedConverter(windowOptions(bmp), replacement).convert();
    QVERIFY(!result.ok());
    QCOMPARE(result.problem->kind, Kind::InputChanged);
    // The newer picture stays for its own conversion; no PNG of the older one is written.
    QCOMPARE(readAll(bmp), replacement);
    QVERIFY(!QFile::exists(dir.filePath("pass1.png")));
}

void TestPngConverter::newerInputBeforeTheDeleteStays_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("saved under the name") << false;
    QTest::newRow("written over the old file") << true;
}

void TestPngConverter::newerInputBeforeTheDeleteStays()
{
    QFETCH(bool, inPlace);

    QTemporaryDir dir;
    const QString bmp = saveBmp(distinctColors(3, true), dir.filePath("pass1.bmp"));
    QByteArray newer;
    QBuffer buffer(&newer);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(richPicture().save(&buffer, "BMP"));

    const ConvertResult result = LateRacedConverter(windowOptions(bmp), newer, inPlace).convert();
    QVERIFY(!result.ok());
    QCOMPARE(result.problem->kind, Kind::InputChanged);
    // The newer picture waits for its own conversion; nothing is left aside.
    QCOMPARE(readAll(bmp), newer);
    // The PNG of the older picture stays next to the newer BMP, and the ".new" sibling is gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"pass1.bmp", "pass1.png"}));
}

// No QApplication is created; QImage, QFile and QDir are used without one.
QTEST_APPLESS_MAIN(TestPngConverter)
#include "tst_pngconverter.moc"
