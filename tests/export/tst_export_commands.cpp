// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestFiles.h"
#include "export/CsvExport.h"
#include "export/CsvFormat.h"
#include "export/TextEncoding.h"
#include "export/TlmExport.h"

#include "decode/BeaconFormat.h"
#include "intake/BatchLoader.h"
#include "intake/LogSession.h"

#include <array>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace torven;

using namespace torven::testing;

namespace {

// The folder of the fixture files, with a trailing slash so a bare file name can be appended with
// +.
const QString kData = QStringLiteral(TORVEN_TEST_DATA "/export/");

// Passes the first `limit` bytes on to the file, then refuses, as a disk that fills up does.
class FillingDevice : public QIODevice
{
public:
    // Opens itself write-only at once, so the exporter's write() calls reach writeData. m_left
    // starts at the number of bytes still allowed through. The wrapped file is only referenced and
    // must outlive this device.
    FillingDevice(QIODevice &file, qint64 limit) : m_file(file), m_left(limit)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    // Nothing is ever read back through this device, so every read reports an error.
    qint64 readData(char *, qint64) override { return -1; }
    // With a limit of 300, a write of 200 bytes passes whole and leaves 100. A following write of
    // 150 passes only 100, sets the error string and returns the short count. Any later write has
    // n == 0 and returns -1. The error string is set before the bytes go out, so it is already in
    // place when the caller asks why the write fell short.
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = std::min(size, m_left);
        if (n < size)
            setErrorString(QStringLiteral("No space left on device"));
        if (n == 0)
            return -1;
        m_left -= n;
        return m_file.write(data, n);
    }

private:
    // Neither owned nor opened here; the writer that builds this device supplies it.
    QIODevice &m_file;
    // Never drops below zero, because each write takes at most m_left bytes.
    qint64 m_left;
};

// The texts of report.tlm, worked out by hand there.
ReportTexts handMadeTexts()
{
    // Starts from the texts of a fresh view and overwrites only what report.tlm shows. The 22
    // values keep comma decimals such as "3,3", and one value is left empty. Caption 20 is exactly
    // twenty characters long and caption 21 is longer. The unit "m€" holds a character beyond
    // Latin-1.
    ReportTexts texts = ReportTexts::freshView();
    texts.obcTime = QStringLiteral("OBC Time: 02.11.2024 07:08:09");
    texts.values = QStringList{"SAFE", "42",  "90061", "7", "3",   "2",  "4",  "1730531289",
                               "21",   "19",  "-5",    "0", "-20", "33", "25", "3,3",
                               "5",    "7,5", "8,2",   "",  "500", "310"};
    texts.units[8] = QStringLiteral("\u00b0C");
    texts.captions[19] = QStringLiteral("Au\u00dfenstrom");
    texts.captions[20] = QStringLiteral("Twenty Chars Caption");
    texts.captions[21] = QStringLiteral("A Caption Of Twenty+ Chars");
    texts.units[21] = QStringLiteral("m\u20ac");
    return texts;
}

// Lets a single test body run against either exporter, chosen per data row.
enum class Command
{
    Csv,
    Tlm
};

// A default Setup has no log loaded and an empty batch, which is the case noLogWritesNothing
// needs.
struct Setup
{
    LogSession session;
    QStringList batch;
};

// CSV goes out with the default captions and "." as separator. TLM goes out with the hand-made
// texts and a fixed Latin-1 codeset, and its target is derived from currentLogPath. The writer
// parameter lets a test swap in a counting or failing writer, while the default-constructed one
// writes normally.
ExportResult runCommand(Command command, const Setup &setup,
                        const AtomicFileWriter &writer = AtomicFileWriter())
{
    if (command == Command::Csv) {
        return exportCsv(setup.session, csv::defaultCaptions(), QStringLiteral("."), setup.batch,
                         writer);
    }
    return exportTlm(setup.session.currentLogPath, handMadeTexts(), setup.batch, "ISO-8859-1",
                     writer);
}

// Gives the suffix that the export puts on its target, so a test can predict the name, for example
// pass1.kss becoming pass1.csv.
QString extensionOf(Command command)
{
    return command == Command::Csv ? QStringLiteral(".csv") : QStringLiteral(".tlm");
}

// Adds one row per exporter. The caller must already have added the "command" column.
void addCommandRows()
{
    QTest::newRow("csv") << Command::Csv;
    QTest::newRow("tlm") << Command::Tlm;
}

// Files in the folder that a failed export might have left behind.
QStringList leftovers(const QString &dir, const QStringList &expected)
{
    // Hidden is included so that dot-prefixed files in the folder are counted too. Only plain
    // files are listed, so subfolders never show up. An empty result means nothing beyond the
    // expected names is in the folder.
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : expected)
        files.removeAll(name);
    return files;
}

// Every byte is zero except the mode byte. The table's position is 1-based, hence the -1.
std::array<std::uint8_t, kBeaconPayloadLength> payloadWithMode(std::uint8_t mode)
{
    std::array<std::uint8_t, kBeaconPayloadLength> payload{};
    payload[kParameterTable[kModeParameter].position - 1] = mode;
    return payload;
}

} // namespace

// Needed so that QTest::addColumn<Command> and QFETCH can carry the enum in a QVariant.
Q_DECLARE_METATYPE(Command)

class TestExportCommands : public QObject
{
    Q_OBJECT

private slots:
    void csvFileHoldsTheBatchAndReplacesTheOldOne_data();
    void csvFileHoldsTheBatchAndReplacesTheOldOne();
    void tlmReportIsTheHandCheckedFile_data();
    void tlmReportIsTheHandCheckedFile();
    void textInTheLocalesCharacterSet_data();
    void textInTheLocalesCharacterSet();
    void noLogWritesNothing_data();
    void noLogWritesNothing();
    void targetThatIsALogIsLeftAlone_data();
    void targetThatIsALogIsLeftAlone();
    void unwritableFolderIsReported_data();
    void unwritableFolderIsReported();
    void writeFailingMidwayKeepsTheOldFile_data();
    void writeFailingMidwayKeepsTheOldFile();
    void modeBoxShowsTheBeaconsOwnMode_data();
    void modeBoxShowsTheBeaconsOwnMode();
};

void TestExportCommands::csvFileHoldsTheBatchAndReplacesTheOldOne_data()
{
    // Each row pairs a decimal separator with the fixture holding the expected CSV bytes for it.
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("point") << "."
                           << "three_beacons.csv";
    QTest::newRow("comma") << ","
                           << "three_beacons_comma.csv";
}

void TestExportCommands::csvFileHoldsTheBatchAndReplacesTheOldOne()
{
    QFETCH(QString, separator);
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A batch of two logs: the beacons of both, the name of the last.
    const QString first = dir.filePath(QStringLiteral("pass0.kss"));
    const QString last = dir.filePath(QStringLiteral("pass1.v2.kss"));
    // The first log is written empty, so every beacon in the export comes from the second log.
    QVERIFY(writeFile(first, {}));
    QVERIFY(QFile::copy(kData + QStringLiteral("three_beacons.kss"), last));
    // The target is named after the last log: pass1.v2.kss is cut at the first dot of its name,
    // giving pass1.csv.
    const QString target = dir.filePath(QStringLiteral("pass1.csv"));
    // The target already exists, so comparing it byte for byte with the fixture proves the old
    // content was replaced.
    QVERIFY(writeFile(target, "an older export\r\n"));

    auto session = std::make_unique<LogSession>();
    QVERIFY(loadBatch(*session, {first, last}).ok());
    // No writer is passed, so the default one writes the file.
    const ExportResult result =
        exportCsv(*session, csv::defaultCaptions(), separator, {first, last});

    QCOMPARE(result.status, ExportResult::Status::Written);
    QCOMPARE(result.path, target);
    QCOMPARE(result.message, target + QStringLiteral(" has been written"));
    QCOMPARE(readAll(target), readAll(kData + fixture));
}

void TestExportCommands::tlmReportIsTheHandCheckedFile_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<bool>("utf8"); // else the Latin-1 bytes of report.tlm, "m?" for "m€"
    // Only a UTF-8 codeset keeps "m€" whole. The C locale row expects the same Latin-1 bytes as
    // the ISO-8859-1 row.
    QTest::newRow("Latin-1 locale") << QByteArray("ISO-8859-1") << false;
    QTest::newRow("C locale") << QByteArray("ANSI_X3.4-1968") << false;
    QTest::newRow("UTF-8 locale") << QByteArray("UTF-8") << true;
}

void TestExportCommands::tlmReportIsTheHandCheckedFile()
{
    QFETCH(QByteArray, codeset);
    QFETCH(bool, utf8);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("pass1.tlm"));
    QVERIFY(writeFile(target, "an older report\r\n"));

    // pass1.kss only names the target (pass1.tlm, written at the start); the batch is empty and
    // the log file is never created.
    const ExportResult result =
        exportTlm(dir.filePath(QStringLiteral("pass1.kss")), handMadeTexts(), {}, codeset);

    QCOMPARE(result.status, ExportResult::Status::Written);
    QCOMPARE(result.message, target + QStringLiteral(" has been written"));
    QByteArray expected = readAll(kData + QStringLiteral("report.tlm"));
    if (utf8) // every character kept
        expected = QString::fromLatin1(expected).replace("m?", QStringLiteral("m\u20ac")).toUtf8();
    QCOMPARE(readAll(target), expected);
    // The line count follows from the texts alone, whatever codeset is used.
    QCOMPARE(tlm::lines(handMadeTexts()).size(), tlm::kLineCount);
}

void TestExportCommands::textInTheLocalesCharacterSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codeset"); // as nl_langinfo(CODESET) names it
    QTest::addColumn<QByteArray>("bytes");

    // The three kanji each lack a Latin-1 form, which the Latin-1 row turns into three "?".
    const QString japanese = QStringLiteral("2019/02/13 12\u664200\u520600\u79d2");
    const QString arabic = QStringLiteral("\u0663\u066b\u0663 V"); // 3.3 in Arabic-Indic digits
    QTest::newRow("UTF-8, Japanese time") << japanese << QByteArray("UTF-8") << japanese.toUtf8();
    QTest::newRow("utf8, Arabic digits") << arabic << QByteArray("utf8") << arabic.toUtf8();
    // U+1F6F0 is a surrogate pair in QString and must come out as one 4-byte UTF-8 sequence. The
    // literal is split so that "b" is not read as part of the \xB0 hex escape.
    QTest::newRow("UTF-8, beyond 16 bits") << QStringLiteral("a\U0001F6F0b") << QByteArray("UTF-8")
                                           << QByteArray("a\xF0\x9F\x9B\xB0"
                                                         "b");
    // The sets the files were always written in: one byte per character, "?" beyond Latin-1.
    QTest::newRow("Latin-1, degree sign")
        << QStringLiteral("21 \u00b0C") << QByteArray("ISO-8859-1")
        << QByteArray("21 \xB0"
                      "C");
    QTest::newRow("Latin-1, Japanese time")
        << japanese << QByteArray("ISO-8859-1") << QByteArray("2019/02/13 12?00?00?");
    QTest::newRow("C locale, degree sign")
        << QStringLiteral("21 \u00b0C") << QByteArray("ANSI_X3.4-1968")
        << QByteArray("21 \xB0"
                      "C");
    // The C locale keeps Latin-1 characters, as the degree-sign row shows, but each of the three
    // Arabic-Indic characters becomes one "?".
    QTest::newRow("C locale, Arabic digits")
        << arabic << QByteArray("ANSI_X3.4-1968") << QByteArray("??? V");
    // An empty codeset and an unknown one both fall back to Latin-1, so "ß" passes as 0xDF and "€"
    // becomes "?".
    QTest::newRow("no character set named")
        << QStringLiteral("\u00df\u20ac") << QByteArray() << QByteArray("\xDF?");
    QTest::newRow("unknown character set")
        << QStringLiteral("\u00df\u20ac") << QByteArray("NO-SUCH-SET") << QByteArray("\xDF?");
    // Other sets through the C library, "?" for each character the set lacks.
    QTest::newRow("ISO-8859-15, euro and Japanese")
        << QStringLiteral("5 \u20ac \u6642\U0001F6F0.") << QByteArray("ISO-8859-15")
        << QByteArray("5 \xA4 ??.");
    // EUC-JP gives each kanji two bytes, while ASCII digits pass unchanged.
    QTest::newRow("EUC-JP, Japanese time")
        << QStringLiteral("12\u664200\u5206") << QByteArray("EUC-JP")
        << QByteArray("12\xBB\xFE"
                      "00\xCA\xAC");
}

void TestExportCommands::textInTheLocalesCharacterSet()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, bytes);
    QCOMPARE(textencoding::encode(text, codeset), bytes);
}

void TestExportCommands::noLogWritesNothing_data()
{
    QTest::addColumn<Command>("command");
    addCommandRows();
}

void TestExportCommands::noLogWritesNothing()
{
    QFETCH(Command, command);
    Setup setup;
    int writes = 0;
    // The factory counts each request for a device and hands back none. A count of zero shows the
    // exporter gave up before asking the writer for anything.
    const AtomicFileWriter counting([&](QIODevice &) {
        ++writes;
        return std::unique_ptr<QIODevice>();
    });
    const ExportResult result = runCommand(command, setup, counting);
    QCOMPARE(result.status, ExportResult::Status::NoInput);
    QCOMPARE(result.message, QStringLiteral("no input file"));
    QCOMPARE(writes, 0);
}

void TestExportCommands::targetThatIsALogIsLeftAlone_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("targetIsTheCurrentLog");
    for (Command c : {Command::Csv, Command::Tlm}) {
        const char *name = c == Command::Csv ? "csv" : "tlm";
        // Two rows per exporter: the target is either the last log read, so it is currentLogPath,
        // or an earlier log of the batch.
        QTest::addRow("%s, the log read last", name) << c << true;
        QTest::addRow("%s, an earlier log of the batch", name) << c << false;
    }
}

void TestExportCommands::targetThatIsALogIsLeftAlone()
{
    QFETCH(Command, command);
    QFETCH(bool, targetIsTheCurrentLog);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name equals what the export would derive for it, and the file holds real log bytes, so
    // loadBatch reads it as a log.
    const QString target = dir.filePath(QStringLiteral("pass1") + extensionOf(command));
    const QByteArray logBytes = readAll(kData + QStringLiteral("three_beacons.kss"));
    QVERIFY(writeFile(target, logBytes));

    Setup setup;
    setup.batch << target;
    if (!targetIsTheCurrentLog) {
        // A second log named pass1.kss is read last. Its derived target is the same pass1 file,
        // which is now only an earlier input.
        setup.batch << dir.filePath(QStringLiteral("pass1.kss"));
        QVERIFY(writeFile(setup.batch.last(), logBytes));
    }
    QVERIFY(loadBatch(setup.session, setup.batch).ok());

    const ExportResult result = runCommand(command, setup);
    QCOMPARE(result.status, ExportResult::Status::TargetIsInput);
    QCOMPARE(result.message, target + QStringLiteral(" not written: it is one of the logs read"));
    // The log must be byte for byte as it was before.
    QCOMPARE(readAll(target), logBytes);
}

void TestExportCommands::unwritableFolderIsReported_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("folder");
    for (Command c : {Command::Csv, Command::Tlm}) {
        const char *name = c == Command::Csv ? "csv" : "tlm";
        QTest::addRow("%s, missing folder", name) << c << "missing";
        QTest::addRow("%s, folder is a file", name) << c << "plain-file";
    }
}

void TestExportCommands::unwritableFolderIsReported()
{
    QFETCH(Command, command);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // This regular file serves as the parent folder in the "plain-file" rows, so creating anything
    // under it fails.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain-file")), "not a folder"));

    Setup setup;
    // No batch is loaded; only currentLogPath is set, pointing inside a folder that is missing or
    // is a file.
    setup.session.currentLogPath = dir.filePath(folder + QStringLiteral("/pass1.kss"));
    const ExportResult result = runCommand(command, setup);

    const QString target = dir.filePath(folder + QStringLiteral("/pass1") + extensionOf(command));
    QCOMPARE(result.status, ExportResult::Status::Failed);
    const QString prefix = target + QStringLiteral(" could not be written: ");
    QVERIFY2(result.message.startsWith(prefix), qPrintable(result.message));
    // The message must go on past the prefix with a reason for the failure.
    QVERIFY2(result.message.size() > prefix.size(), "no reason given");
    QVERIFY(!result.message.contains(QStringLiteral("has been written")));
    // Nothing is left behind in the folder except the plain file the test made itself.
    QCOMPARE(leftovers(dir.path(), {QStringLiteral("plain-file")}), QStringList());
}

void TestExportCommands::writeFailingMidwayKeepsTheOldFile_data()
{
    QTest::addColumn<Command>("command");
    addCommandRows();
}

void TestExportCommands::writeFailingMidwayKeepsTheOldFile()
{
    QFETCH(Command, command);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("pass1.kss"));
    QVERIFY(QFile::copy(kData + QStringLiteral("three_beacons.kss"), log));
    const QString target = dir.filePath(QStringLiteral("pass1") + extensionOf(command));
    // The old export that must survive the failed write unchanged.
    const QByteArray old = "a good export of an earlier day\r\n";
    QVERIFY(writeFile(target, old));

    Setup setup;
    setup.batch << log;
    QVERIFY(loadBatch(setup.session, setup.batch).ok());
    // Both files are longer than 300 bytes: part of them reaches the temporary file.
    const AtomicFileWriter filling(
        [](QIODevice &file) { return std::make_unique<FillingDevice>(file, 300); });
    const ExportResult result = runCommand(command, setup, filling);

    QCOMPARE(result.status, ExportResult::Status::Failed);
    // The reason in the message is the error string the FillingDevice set.
    QCOMPARE(result.message,
             target + QStringLiteral(" could not be written: No space left on device"));
    QCOMPARE(readAll(target), old);
    // Only the log and the untouched target may remain, so no partial file is left in the folder.
    QCOMPARE(leftovers(dir.path(), {QStringLiteral("pass1.kss"), QFileInfo(target).fileName()}),
             QStringList());

    // The same command without the failing device replaces the file.
    QCOMPARE(runCommand(command, setup).status, ExportResult::Status::Written);
    QVERIFY(readAll(target) != old);
}

void TestExportCommands::modeBoxShowsTheBeaconsOwnMode_data()
{
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<int>("shownMode");
    QTest::addColumn<QString>("expected");
    // Rows with a named mode expect its name. Modes without a name come out as decimal digits, up
    // to 255, the largest value a byte can hold.
    QTest::newRow("named") << 1 << 2 << "SAFE";
    QTest::newRow("INIT") << 3 << 0 << "INIT";
    QTest::newRow("nameless after NORM") << 1 << 3 << "3";
    QTest::newRow("nameless after nameless") << 7 << 3 << "3";
    QTest::newRow("largest nameless") << 1 << 255 << "255";
}

void TestExportCommands::modeBoxShowsTheBeaconsOwnMode()
{
    QFETCH(int, firstMode);
    QFETCH(int, shownMode);
    QFETCH(QString, expected);
    auto records = std::make_unique<RecordStore>();
    for (int mode : {firstMode, 1, shownMode})
        records->append(payloadWithMode(static_cast<std::uint8_t>(mode)).data(), "");
    // Beacon 2 lies between them: only beacon 1 and the one navigated to count.
    const ReportTexts texts = viewTextsAfterNavigating(*records, 3, QLocale::c());
    // The mode box shows the navigated beacon's own mode, whatever mode the first beacon had.
    QCOMPARE(texts.values.at(kModeParameter), expected);
    // The full parameter list is present whatever the mode.
    QCOMPARE(texts.values.size(), kParameterCount);
}

QTEST_GUILESS_MAIN(TestExportCommands)
#include "tst_export_commands.moc"
