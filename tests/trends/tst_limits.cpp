// SPDX-License-Identifier: GPL-3.0-or-later

#include "trends/LimitsFile.h"

#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTest>

using namespace torven;

// Registering these types with Qt's meta-type system lets QTest::addColumn and QFETCH carry them
// through the data tables, which store every cell in a QVariant.
Q_DECLARE_METATYPE(torven::ParameterLimits)
Q_DECLARE_METATYPE(torven::LimitLevel)
Q_DECLARE_METATYPE(torven::LimitBound)
Q_DECLARE_METATYPE(torven::LimitsProblem::Kind)

namespace {

// Index into the parameter table; the text rows below name it by its section key, so parsing that
// key must resolve to this index for readsLimits to pass.
constexpr int kBattery = 18; // eps_battery_volt_v
constexpr int kObcTemp = 8;  // obc_temperature_c

ParameterLimits battery()
{
    // The four values are red low, yellow low, yellow high and red high, in that order, as the
    // README row shows: 7.0, 7.3, 8.2, 8.4.
    return {7.0, 7.3, 8.2, 8.4};
}

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT

private slots:
    void classifiesValues_data();
    void classifiesValues();
    void readsLimits_data();
    void readsLimits();
    void refusesAFaultyFile_data();
    void refusesAFaultyFile();
    void savedTextReadsBackTheSame();
    void readsOnlyRegularSmallFiles();
};

// A value lying exactly on a limit belongs to the milder zone. For example, 7.0 is not below red
// low 7.0, but it is below yellow low 7.3, so the result is Yellow with bound YellowLow and limit
// 7.3. The limit column is 0.0 whenever the level is Inside.
void TestLimits::classifiesValues_data()
{
    QTest::addColumn<ParameterLimits>("limits");
    QTest::addColumn<double>("value");
    QTest::addColumn<LimitLevel>("level");
    QTest::addColumn<LimitBound>("bound");
    QTest::addColumn<double>("limit");
    const ParameterLimits all = battery();
    QTest::newRow("inside") << all << 7.8 << LimitLevel::Inside << LimitBound::None << 0.0;
    QTest::newRow("below red low") << all << 6.9 << LimitLevel::Red << LimitBound::RedLow << 7.0;
    QTest::newRow("on red low: yellow")
        << all << 7.0 << LimitLevel::Yellow << LimitBound::YellowLow << 7.3;
    QTest::newRow("below yellow low")
        << all << 7.2 << LimitLevel::Yellow << LimitBound::YellowLow << 7.3;
    QTest::newRow("on yellow low: inside")
        << all << 7.3 << LimitLevel::Inside << LimitBound::None << 0.0;
    QTest::newRow("on yellow high: inside")
        << all << 8.2 << LimitLevel::Inside << LimitBound::None << 0.0;
    QTest::newRow("above yellow high")
        << all << 8.3 << LimitLevel::Yellow << LimitBound::YellowHigh << 8.2;
    QTest::newRow("on red high: yellow")
        << all << 8.4 << LimitLevel::Yellow << LimitBound::YellowHigh << 8.2;
    QTest::newRow("above red high") << all << 8.5 << LimitLevel::Red << LimitBound::RedHigh << 8.4;
    // With no limits set, even -1e9 is Inside, so a side with no limit bounds nothing.
    QTest::newRow("no limits") << ParameterLimits{} << -1e9 << LimitLevel::Inside
                               << LimitBound::None << 0.0;
    QTest::newRow("red only, above") << ParameterLimits{{}, {}, {}, 60.0} << 61.0 << LimitLevel::Red
                                     << LimitBound::RedHigh << 60.0;
    // Only red high is set, so there is no low bound at all, and -40 counts as Inside.
    QTest::newRow("red only, far below is inside") << ParameterLimits{{}, {}, {}, 60.0} << -40.0
                                                   << LimitLevel::Inside << LimitBound::None << 0.0;
    // Only yellow low is set, so a value far below it is still only Yellow, because no red low
    // lies beyond it.
    QTest::newRow("yellow low only") << ParameterLimits{{}, 7.3, {}, {}} << 1.0
                                     << LimitLevel::Yellow << LimitBound::YellowLow << 7.3;
}

void TestLimits::classifiesValues()
{
    QFETCH(ParameterLimits, limits);
    QFETCH(double, value);
    QFETCH(LimitLevel, level);
    QFETCH(LimitBound, bound);
    QFETCH(double, limit);
    const LimitCheck c = classifyValue(value, limits);
    QCOMPARE(c.level, level);
    QCOMPARE(c.bound, bound);
    QCOMPARE(c.limit, limit);
    // The quick test of the searches agrees with the classification.
    const bool outside = value < limits.innerLow() || value > limits.innerHigh();
    QCOMPARE(outside, level != LimitLevel::Inside);
}

void TestLimits::readsLimits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<ParameterLimits>("limits");
    // Covers # comment lines and spaces on either side of the equals sign, and all four limits
    // set.
    QTest::newRow("the README's example")
        << QByteArray("# battery\n[eps_battery_volt_v]\nred_low=7.0\nyellow_low=7.3\n"
                      "yellow_high = 8.2\nred_high = 8.4\n")
        << kBattery << battery();
    QTest::newRow("any limit may be missing") << QByteArray("[obc_temperature_c]\nred_high=60\n")
                                              << kObcTemp << ParameterLimits{{}, {}, {}, 60.0};
    // One row holds a UTF-8 BOM, CR LF line ends, a blank line, blanks inside the brackets, a tab
    // before the key, a ; comment and a negative number.
    QTest::newRow("CR LF, BOM, blanks, ; comments, negative")
        << QByteArray(
               "\xEF\xBB\xBF; mine\r\n\r\n  [ obc_temperature_c ]  \r\n\tred_low =  -20 \r\n")
        << kObcTemp << ParameterLimits{-20.0, {}, {}, {}};
    // Equal neighbouring limits do not count as out of order.
    QTest::newRow("equal limits") << QByteArray("[eps_battery_volt_v]\nred_low=7\nyellow_low=7\n")
                                  << kBattery << ParameterLimits{7.0, 7.0, {}, {}};
    // A section with no keys parses fine and leaves all four limits unset.
    QTest::newRow("an empty section")
        << QByteArray("[eps_battery_volt_v]\n") << kBattery << ParameterLimits{};
}

void TestLimits::readsLimits()
{
    QFETCH(QByteArray, text);
    QFETCH(int, parameter);
    QFETCH(ParameterLimits, limits);
    const LimitsReadResult r = parseLimits(text);
    // The problem text is printed only if parsing fails, so a failing row shows why.
    QVERIFY2(r.ok(), qPrintable(r.message(QStringLiteral("limits.ini"))));
    QCOMPARE(r.limits.of(parameter), limits);
    // The loop checks that no other parameter gained limits from the text.
    for (int p = 0; p < kParameterCount; ++p)
        if (p != parameter)
            QVERIFY(!r.limits.has(p));
}

void TestLimits::refusesAFaultyFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LimitsProblem::Kind>("kind");
    QTest::addColumn<int>("line");
    // An empty message means that only the kind and the line are checked.
    QTest::addColumn<QString>("message"); // the first problem as the command line shows it
    using K = LimitsProblem::Kind;
    const QByteArray good = "[eps_battery_volt_v]\nred_low = 7.0\n";
    QTest::newRow("decimal comma")
        << good + "yellow_low = 7,3\n"
        << K::NotANumber << 3
        << QStringLiteral(
               "limits.ini:3: yellow_low = \"7,3\" is not a number (numbers are written like 7.3)");
    QTest::newRow("no value") << good + "red_high =\n" << K::NotANumber << 3 << QString();
    // Infinity parses as a number but is refused as not finite, under the same kind as text that
    // is not a number.
    QTest::newRow("not finite") << good + "red_high = inf\n" << K::NotANumber << 3 << QString();
    QTest::newRow("trailing text") << good + "red_high = 8.4 V\n"
                                   << K::NotANumber << 3 << QString();
    QTest::newRow("unknown parameter")
        << QByteArray("[battery]\nred_low = 7\n") << K::UnknownParameter << 1
        << QStringLiteral("limits.ini:1: [battery] is no parameter: sections are named by the "
                          "--json keys, such as [eps_battery_volt_v]");
    QTest::newRow("unknown key")
        << good + "red_lo = 6\n"
        << K::UnknownKey << 3
        << QStringLiteral("limits.ini:3: \"red_lo\" is no limit: the keys are red_low, "
                          "yellow_low, yellow_high and red_high");
    QTest::newRow("key before any section")
        << QByteArray("\nred_low = 7\n" + good) << K::OutsideSection << 2 << QString();
    QTest::newRow("neither section nor key")
        << good + "red_high 8.4\n"
        << K::NotAnIniLine << 3
        << QStringLiteral(
               "limits.ini:3: \"red_high 8.4\" is neither a [parameter] nor key = value");
    QTest::newRow("unclosed section")
        << QByteArray("[eps_battery_volt_v\n") << K::NotAnIniLine << 1 << QString();
    QTest::newRow("key given twice")
        << good + "red_low = 6.9\n"
        << K::Repeated << 3
        << QStringLiteral(
               "limits.ini:3: red_low of [eps_battery_volt_v] was given before, on line 2");
    // A repeated section header is refused like a repeated key.
    QTest::newRow("section given twice") << good + "[eps_battery_volt_v]\n"
                                         << K::Repeated << 3 << QString();
    QTest::newRow("limits out of order")
        << QByteArray("[eps_battery_volt_v]\nyellow_low = 7.0\n\nred_low = 7.3\n") << K::OutOfOrder
        << 4
        << QStringLiteral(
               "limits.ini:4: red_low (7.3) lies above yellow_low (7.0) of [eps_battery_volt_v]");
    // The control byte in the section name comes back in the message as a \x escape, not as a raw
    // byte.
    QTest::newRow("control characters are shown escaped")
        << QByteArray("[x\x1b[2J]\n") << K::UnknownParameter << 1
        << QStringLiteral("limits.ini:1: [x\\x1B[2J] is no parameter: sections are named by the "
                          "--json keys, such as [eps_battery_volt_v]");
}

void TestLimits::refusesAFaultyFile()
{
    QFETCH(QByteArray, text);
    QFETCH(LimitsProblem::Kind, kind);
    QFETCH(int, line);
    QFETCH(QString, message);
    const LimitsReadResult r = parseLimits(text);
    QVERIFY(!r.ok());
    // This reads first() without checking, so every failing parse must carry at least one problem.
    QCOMPARE(r.problems.first().kind, kind);
    QCOMPARE(r.problems.first().line, line);
    if (!message.isEmpty())
        QCOMPARE(r.message(QStringLiteral("limits.ini")), message);
    // A faulty file sets no limit at all, not even those of its good lines.
    QVERIFY(r.limits.isEmpty());
}

// Limits written out by limitsFileText must parse back into an equal LimitSet.
void TestLimits::savedTextReadsBackTheSame()
{
    LimitSet set;
    set.set(kBattery, battery());
    set.set(kObcTemp, {-20.0, {}, {}, 60.0});
    // 0.1 + 0.2 is not exactly 0.3 as a double, so the equality check at the end requires the text
    // to carry enough digits to give back the very same double.
    set.set(21, {{}, {}, 0.1 + 0.2, {}}); // a value without a short decimal form
    const QByteArray text = limitsFileText(set);
    // Whole numbers are written with one decimal, as 7.0; keys are written as key = value,
    // starting with red_low and yellow_low.
    QVERIFY(text.contains("[eps_battery_volt_v]\nred_low = 7.0\nyellow_low = 7.3\n"));
    const LimitsReadResult r = parseLimits(text);
    QVERIFY(r.ok());
    QCOMPARE(r.limits, set);
    // An empty set writes text that parses back to no limits.
    QVERIFY(parseLimits(limitsFileText(LimitSet())).limits.isEmpty());
}

void TestLimits::readsOnlyRegularSmallFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.ini"));
    // Missing.
    LimitsReadResult r = readLimitsFile(path);
    QCOMPARE(r.problems.first().kind, LimitsProblem::Kind::CannotRead);
    QCOMPARE(r.problems.first().line, 0);
    // A FIFO without a writer is refused at once, not waited on.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    r = readLimitsFile(path);
    QCOMPARE(r.problems.first().kind, LimitsProblem::Kind::CannotRead);
    // Removing the FIFO frees the path for the regular file written next.
    QVERIFY(QFile::remove(path));
    // Too large: refused unread.
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("[eps_battery_volt_v]\nred_low = 7\n"));
        // The content is valid, so only the size, one byte over kMaxLimitsFileSize, can cause the
        // TooLarge refusal.
        QVERIFY(f.resize(kMaxLimitsFileSize + 1));
    }
    r = readLimitsFile(path);
    QCOMPARE(r.problems.first().kind, LimitsProblem::Kind::TooLarge);
    // A good one.
    {
        QFile f(path);
        // Truncate shrinks the file back below the limit, keeping only the two good lines.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write("[eps_battery_volt_v]\nred_low = 7\n"));
    }
    r = readLimitsFile(path);
    QVERIFY(r.ok());
    QCOMPARE(r.limits.of(kBattery).redLow, 7.0);
}

// Creates a main function that runs every slot on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLimits)
#include "tst_limits.moc"
