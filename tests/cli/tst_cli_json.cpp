// SPDX-License-Identifier: GPL-3.0-or-later

// torven1-decode --json against its schema (docs/torven1-beacon.schema.json), checked by a small
// validator for the part of JSON Schema the schema uses, and against the CSV of the same logs.

#include "CliProcess.h"
#include "SampleLogGenerator.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace torven;
using namespace torven::testing;

namespace {

// Fixture logs and the CSV they decode to are looked up in this folder; each file name is appended
// to it.
const QString kData = QStringLiteral(TORVEN_TEST_DATA "/cli/");
const QString kSchemaPath = QStringLiteral(TORVEN_SOURCE_DIR "/docs/torven1-beacon.schema.json");

// Checks an instance against a schema, for the keywords listed; a schema that uses any other
// keyword is refused, so the schema cannot grow a rule this test silently skips.
class SchemaCheck
{
public:
    QStringList problems;

    // Works by recursion and tests each keyword on its own, so one value can add several problems.
    // Bounds apply only to numbers, lengths and pattern only to strings, and properties only to
    // objects. A value of the wrong type therefore reports "wrong type" and skips the checks for
    // the type it should have had.
    void check(const QJsonValue &value, const QJsonObject &schema, const QString &where)
    {
        // The first three are accepted but never enforced. There is no "items" here, so a schema
        // that gains array rules is refused rather than half checked.
        static const QStringList known{"$schema",
                                       "title",
                                       "description",
                                       "type",
                                       "properties",
                                       "required",
                                       "additionalProperties",
                                       "minimum",
                                       "maximum",
                                       "minLength",
                                       "maxLength",
                                       "pattern",
                                       "enum"};
        for (const QString &keyword : schema.keys()) {
            if (!known.contains(keyword))
                problems << where + ": the schema uses " + keyword +
                                ", which this check does not know";
        }
        if (schema.contains("type") && !hasType(value, schema["type"]))
            problems << where + ": wrong type";
        // A null is allowed only when the enum array lists null itself.
        if (schema.contains("enum") && !schema["enum"].toArray().contains(value))
            problems << where + ": not one of the allowed values";
        // QJsonValue reports every JSON number as a double, integers included. Both bounds are
        // inclusive: with minimum -128, -128 passes and -129 fails.
        if (value.isDouble()) {
            if (schema.contains("minimum") && value.toDouble() < schema["minimum"].toDouble())
                problems << where + ": below the minimum";
            if (schema.contains("maximum") && value.toDouble() > schema["maximum"].toDouble())
                problems << where + ": above the maximum";
        }
        if (value.isString()) {
            const QString text = value.toString();
            // A character outside the Basic Multilingual Plane counts 1 here, where text.size()
            // would count 2.
            const qsizetype length = text.toUcs4().size(); // characters, not UTF-16 units
            if (schema.contains("minLength") && length < schema["minLength"].toInt())
                problems << where + ": too short";
            if (schema.contains("maxLength") && length > schema["maxLength"].toInt())
                problems << where + ": too long";
            if (schema.contains("pattern")) {
                // match() searches anywhere in the text, as JSON Schema's pattern does, so a
                // schema that wants the whole string must anchor with ^ and $ itself.
                const QRegularExpression pattern(schema["pattern"].toString());
                if (!pattern.isValid())
                    problems << where + ": the pattern is not valid";
                else if (!pattern.match(text).hasMatch())
                    problems << where + ": \"" + text + "\" does not match the pattern";
            }
        }
        if (value.isObject()) {
            const QJsonObject object = value.toObject();
            // A schema without "properties" gives an empty object here, so every key of the
            // instance counts as additional.
            const QJsonObject properties = schema["properties"].toObject();
            for (const QJsonValue &key : schema["required"].toArray()) {
                if (!object.contains(key.toString()))
                    problems << where + ": " + key.toString() + " is missing";
            }
            // Only the literal false for additionalProperties refuses an undeclared key; any other
            // value lets it through unchecked.
            for (const QString &key : object.keys()) {
                if (properties.contains(key))
                    check(object[key], properties[key].toObject(), where + "." + key);
                else if (schema["additionalProperties"] == QJsonValue(false))
                    problems << where + ": " + key + " is not in the schema";
            }
        }
    }

private:
    // An array of type names means any one of them. A name not handled here, such as "boolean" or
    // "array", gives false, so the value is reported as the wrong type.
    static bool hasType(const QJsonValue &value, const QJsonValue &type)
    {
        if (type.isArray()) {
            for (const QJsonValue &one : type.toArray()) {
                if (hasType(value, one))
                    return true;
            }
            return false;
        }
        const QString name = type.toString();
        if (name == QLatin1String("object"))
            return value.isObject();
        if (name == QLatin1String("string"))
            return value.isString();
        if (name == QLatin1String("null"))
            return value.isNull();
        if (name == QLatin1String("number"))
            return value.isDouble();
        // Whole-valued doubles count: 4660 and 2.0 pass, 25.5 fails.
        if (name == QLatin1String("integer"))
            return value.isDouble() && std::floor(value.toDouble()) == value.toDouble();
        return false;
    }
};

QJsonObject schema()
{
    return QJsonDocument::fromJson(readAll(kSchemaPath)).object();
}

// The numbers of a line as written: every value after a key that is a number, in order.
QList<QByteArray> numberTexts(const QByteArray &line)
{
    // The capture has to start with '-' or a digit, so string values and null are skipped. From
    // {"record":3,"rx_time":null,"obc_mode":1} it takes "3" and "1", as written, with no
    // reformatting.
    static const QRegularExpression number(QStringLiteral("\"[a-z0-9_]+\":(-?[0-9][0-9.eE+-]*)"));
    QList<QByteArray> texts;
    for (const QRegularExpressionMatch &m : number.globalMatch(QString::fromUtf8(line)))
        texts << m.captured(1).toLatin1();
    return texts;
}

// Beacons whose texts need every kind of escape, after a stamp that needs some too.
QByteArray awkwardLog()
{
    // The stamp text comes in a frame whose first byte is zero. textsAreEscaped expects it back as
    // rx_time, with its tab, quotes and backslash escaped.
    QByteArray log = samplegen::kissWrap(QByteArray(1, '\0') + "2024\t\"pass\" \\ 7");
    // The default beacon is patched in place at fixed offsets: the destination at 1–5, the source
    // at 8–13, the text at 17–21 and the mode at 22.
    QByteArray frame = samplegen::beaconFrame({});
    // Address bytes for the characters 0x01, '"', '\\', 0x7F and 128; the source's first is 'A'.
    const char destination[] = {'\x02', '\x44', '\xB8', '\xFE', '\xFF'};
    for (int i = 0; i < 5; ++i)
        frame[1 + i] = destination[i];
    for (int i = 0; i < 6; ++i)
        frame[8 + i] = static_cast<char>((i == 0 ? 'A' : ' ') << 1);
    // Beacon text: NUL, quote, backslash, DEL, e acute; an OBC mode without a name.
    const char text[] = {'\0', '"', '\\', '\x7F', '\xE9'};
    for (int i = 0; i < 5; ++i)
        frame[17 + i] = text[i];
    frame[22] = 7;
    log += samplegen::kissWrap(frame);
    // A plain beacon follows, so records keep counting past the awkward one.
    return log + samplegen::kissWrap(samplegen::beaconFrame({}));
}

} // namespace

class TestCliJson : public QObject
{
    Q_OBJECT

private slots:
    void linesHoldToTheSchema_data();
    void linesHoldToTheSchema();
    void numbersHaveTheDigitsOfTheCsv();
    void valuesOfTheFixture();
    void textsAreEscaped();
};

void TestCliJson::linesHoldToTheSchema_data()
{
    QTest::addColumn<QByteArray>("log");
    // The two fixtures are joined into one stream, so record numbers must run on across the join.
    QTest::newRow("fixture batch") << readAll(kData + "pass1.kss") + readAll(kData + "pass2.kss");
    samplegen::Options options;
    options.beacons = 500;
    QTest::newRow("generated, text stamps") << samplegen::generate(options);
    // options still holds 500 beacons, so this row differs from the previous one only in its stamp
    // style.
    options.stamps = samplegen::StampStyle::Milliseconds;
    QTest::newRow("generated, millisecond stamps") << samplegen::generate(options);
    QTest::newRow("texts that need escapes") << awkwardLog();
}

void TestCliJson::linesHoldToTheSchema()
{
    QFETCH(QByteArray, log);
    const QJsonObject beaconSchema = schema();
    // Against an empty schema every line would pass.
    QVERIFY(!beaconSchema.isEmpty());
    // The schema lists the keys in the order every line has them.
    QStringList keyOrder;
    // The order of "required" is used as the output key order, so the schema must list its
    // required keys in the order the decoder writes them.
    for (const QJsonValue &key : beaconSchema["required"].toArray())
        keyOrder << key.toString();
    QCOMPARE(keyOrder.size(), 27);
    // A key is matched only right after '{' or ','. A quote inside a value comes escaped as \", so
    // string contents cannot fake a key.
    static const QRegularExpression keyPattern(QStringLiteral("[{,]\"([a-z0-9_]+)\":"));

    const CliRun run = runDecoder({"--json", "-"}, QStringLiteral("C"), {log});
    QCOMPARE(run.exitCode, 0);
    // Dropping the final newline keeps split() from giving an empty last line.
    QVERIFY(run.out.endsWith('\n'));
    const QList<QByteArray> lines = run.out.chopped(1).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // UTF-8 throughout, no raw control character, one object per line.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(line);
        QVERIFY2(!utf8.hasError(), line.constData());
        // Only bytes below 0x20 are refused here; DEL is checked in textsAreEscaped.
        QVERIFY2(std::none_of(line.begin(), line.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                 line.constData());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError,
                 qPrintable(error.errorString() + ": " + text));
        SchemaCheck check;
        check.check(doc.object(), beaconSchema, QStringLiteral("line %1").arg(i + 1));
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.join('\n')));
        // Record numbers start at 1 and have no gaps.
        QCOMPARE(doc.object()["record"].toInt(), i + 1);
        QStringList keys;
        for (const QRegularExpressionMatch &m : keyPattern.globalMatch(text))
            keys << m.captured(1);
        // Comparing whole lists also catches a key that is duplicated, extra or out of place. The
        // schema check cannot see a duplicated key once parsing has kept only one copy.
        QCOMPARE(keys, keyOrder);
    }
}

void TestCliJson::numbersHaveTheDigitsOfTheCsv()
{
    // Every number of a line has the text of the CSV field (C locale) of the same beacon.
    samplegen::Options options;
    options.beacons = 300;
    const QByteArray log =
        readAll(kData + "pass1.kss") + samplegen::generate(options) + readAll(kData + "pass2.kss");
    // The JSON run uses a German locale, whose decimal comma would show up in any number formatted
    // by locale. The CSV run stays in C, so equal texts show that JSON numbers ignore the locale.
    const CliRun json = runDecoder({"--json", "-"}, QStringLiteral("de_DE.UTF-8"), {log});
    const CliRun csv = runDecoder({"--csv", "-"}, QStringLiteral("C"), {log});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(csv.exitCode, 0);
    const QList<QByteArray> jsonLines = json.out.chopped(1).split('\n');
    QList<QByteArray> csvLines = csv.out.chopped(2).split('\n');
    csvLines.removeFirst(); // the header
    QCOMPARE(jsonLines.size(), csvLines.size());
    for (int i = 0; i < jsonLines.size(); ++i) {
        QList<QByteArray> fields =
            csvLines[i].chopped(csvLines[i].endsWith('\r') ? 2 : 1).split(';');
        // The reception time is a text stamp; in JSON it is a string or null, so numberTexts never
        // yields it.
        fields.removeFirst(); // the reception time
        QList<QByteArray> numbers = numberTexts(jsonLines[i]);
        // JSON has the record number first and CSV has none: the line at i == 0 must start with
        // "1".
        QCOMPARE(numbers.takeFirst(), QByteArray::number(i + 1)); // the record number
        // Byte texts are compared, so "25.5" against "25.50" would fail where comparing numeric
        // values would not.
        QCOMPARE(numbers, fields);
    }
}

void TestCliJson::valuesOfTheFixture()
{
    const CliRun run = runDecoder({"--json", kData + "pass1.kss", kData + "pass2.kss"});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.chopped(1).split('\n');
    // The two fixtures hold four beacons between them.
    QCOMPARE(lines.size(), 4);
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    // The first beacon comes without a stamp, so its rx_time is null, not an empty string.
    QVERIFY(first["rx_time"].isNull());
    QCOMPARE(first["obc_mode"].toInt(), 1);
    QCOMPARE(first["obc_mode_name"].toString(), QStringLiteral("NORM"));
    QCOMPARE(QJsonDocument::fromJson(lines[2]).object()["rx_time"].toString(),
             QStringLiteral("2019-02-13 12:01:01"));

    const QJsonObject last = QJsonDocument::fromJson(lines[3]).object();
    QCOMPARE(last["record"].toInt(), 4);
    QCOMPARE(last["rx_time"].toString(), QStringLiteral("2024-11-02 07:08:09"));
    // Both call signs keep their padding spaces up to six characters.
    QCOMPARE(last["call_signs"].toString(), QStringLiteral("CQ    -> TORV2 "));
    QCOMPARE(last["beacon_text"].toString(), QStringLiteral("T\u00E9ST1")); // Latin-1 byte E9
    QCOMPARE(last["obc_mode_name"].toString(), QStringLiteral("SAFE"));
    QCOMPARE(last["obc_3v3_voltage_v"].toDouble(), 25.5);
    QCOMPARE(last["obc_reset_count"].toDouble(), 4294967295.0);
    QCOMPARE(last["obc_temperature_c"].toInt(), -128);
    QCOMPARE(last["unix_timestamp_s"].toDouble(), 1730531289.0);
    QCOMPARE(last["eps_total_sys_curr_ma"].toInt(), 4660);
}

void TestCliJson::textsAreEscaped()
{
    const CliRun run = runDecoder({"--json", "-"}, QStringLiteral("C"), {awkwardLog()});
    QCOMPARE(run.exitCode, 0);
    // The awkward beacon is the first line.
    const QByteArray line = run.out.split('\n').first();
    // Raw literals hold the exact escapes expected on the line: \t for the tab, and a backslash
    // before each quote and backslash.
    QVERIFY2(line.contains(R"("rx_time":"2024\t\"pass\" \\ 7")"), line.constData());
    QVERIFY2(line.contains(R"("call_signs":"\u0001\"\\\u007f\u0080 -> A     ")"), line.constData());
    QVERIFY2(line.contains(R"("beacon_text":"\u0000\"\\\u007f)"
                           "\xC3\xA9\""),
             line.constData());
    QVERIFY2(line.contains(R"("obc_mode":7,"obc_mode_name":null,)"), line.constData());
    const QJsonObject beacon = QJsonDocument::fromJson(line).object();
    // Parsing back gives the five characters, NUL included, as the Latin-1 reading of the beacon
    // bytes.
    QCOMPARE(beacon["beacon_text"].toString(), QString::fromLatin1("\0\"\\\x7F\xE9", 5));
}

QTEST_GUILESS_MAIN(TestCliJson)
#include "tst_cli_json.moc"
