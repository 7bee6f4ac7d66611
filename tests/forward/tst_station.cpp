// SPDX-License-Identifier: GPL-3.0-or-later

#include "forward/Maidenhead.h"
#include "forward/SidsRequest.h"
#include "forward/Station.h"

#include <torven/version.h>

#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace torven::forward;

// Checks the forward module's station handling: Maidenhead locators to and from positions, the
// station file parser and writer, the file on disk, and the request body built for a radio frame.
// Each data-driven slot has a _data slot whose rows QtTest feeds one at a time through QFETCH.
// Station files are parsed from byte arrays, so each row sets exact bytes, line ends included.
// Expected problems are compared as parallel lists of line numbers and kinds, and the metatype
// declaration lets QList<StationProblem::Kind> serve as a column.
Q_DECLARE_METATYPE(StationProblem::Kind)

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    void locatorToPosition_data();
    void locatorToPosition();
    void positionToLocator_data();
    void positionToLocator();
    void stationFile_data();
    void stationFile();
    void stationFileRoundTrip();
    void stationFileOnDisk();
    void requestBody();
    void hemispheres_data();
    void hemispheres();
    void radioFrames_data();
    void radioFrames();
};

void TestStation::locatorToPosition_data()
{
    QTest::addColumn<QString>("locator");
    // Invalid rows carry zeros for latitude and longitude that the test never reads.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    // The centre of the square each length names.
    QTest::newRow("field") << "JN" << true << 45.0 << 10.0;
    // Worked: J is index 9, so longitude starts at -180 + 9*20 = 0, and N is index 13, so latitude
    // starts at -90 + 13*10 = 40; digits 5 and 8 add 10 and 8, and the centre adds half a square,
    // giving (48.5, 11.0).
    QTest::newRow("square") << "JN58" << true << 48.5 << 11.0;
    // Subsquares split a square 24 by 24: t is index 19, so 10 + 19*2/24 = 11.5833 plus half of
    // 2/24 gives 11.625; d is index 3, so 48 + 3/24 plus 1/48 gives 48.145833.
    QTest::newRow("subsquare") << "JN58td" << true << 48.145833 << 11.625;
    QTest::newRow("any case") << "jn58TD" << true << 48.145833 << 11.625;
    // The fourth pair is two digits splitting the subsquare ten by ten.
    QTest::newRow("extended") << "JN58td25" << true << 48.147917 << 11.604167;
    // Half a subsquare (1/48 degree of latitude, 1/24 of longitude) in from the grid's corner.
    QTest::newRow("south-west corner") << "AA00aa" << true << -89.979167 << -179.958333;
    QTest::newRow("north-east corner") << "RR99xx" << true << 89.979167 << 179.958333;
    QTest::newRow("southern, western") << "GF15vc" << true << -34.895833 << -56.208333;
    QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    // Each invalid row breaks one rule: even length up to 8, field letters A to R, digits in the
    // second pair, subsquare letters a to x, digits in the fourth pair.
    QTest::newRow("odd length") << "JN5" << false << 0.0 << 0.0;
    QTest::newRow("field beyond R") << "SN58" << false << 0.0 << 0.0;
    QTest::newRow("letter for digit") << "JN5A" << false << 0.0 << 0.0;
    QTest::newRow("subsquare beyond x") << "JN58yd" << false << 0.0 << 0.0;
    QTest::newRow("letters in the fourth pair") << "JN58tdaa" << false << 0.0 << 0.0;
    QTest::newRow("too long") << "JN58td25aa" << false << 0.0 << 0.0;
}

void TestStation::locatorToPosition()
{
    QFETCH(QString, locator);
    QFETCH(bool, valid);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    const std::optional<GeoPosition> p = maidenhead::toPosition(locator);
    QCOMPARE(p.has_value(), valid);
    if (!valid)
        return;
    QVERIFY2(qAbs(p->latitude - latitude) < 1e-5, qPrintable(QString::number(p->latitude, 'f', 6)));
    QVERIFY2(qAbs(p->longitude - longitude) < 1e-5,
             qPrintable(QString::number(p->longitude, 'f', 6)));
}

void TestStation::positionToLocator_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("locator");
    QTest::newRow("Munich") << 48.1530 << 11.5860 << "JN58td";
    QTest::newRow("Sydney") << -33.8688 << 151.2093 << "QF56od";
    QTest::newRow("Montevideo") << -34.9 << -56.2 << "GF15vc";
    // Zero is the south-west corner of JJ00aa, since 90/10 = 9 and 180/20 = 9 both give J.
    QTest::newRow("null island") << 0.0 << 0.0 << "JJ00aa";
    QTest::newRow("south pole, date line") << -90.0 << -180.0 << "AA00aa";
    // The north pole and 180 degrees east belong to the last square, not one beyond the grid.
    QTest::newRow("north pole, date line") << 90.0 << 180.0 << "RR99xx";
}

void TestStation::positionToLocator()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, locator);
    QCOMPARE(maidenhead::fromPosition({latitude, longitude}), locator);
    // The centre of the square found lies in the same square.
    const std::optional<GeoPosition> centre = maidenhead::toPosition(locator);
    QVERIFY(centre);
    QCOMPARE(maidenhead::fromPosition(*centre), locator);
}

void TestStation::stationFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("position"); // "lat,lon" rounded to 4 places, empty for none
    QTest::addColumn<int>("noradId");      // 0 for none
    QTest::addColumn<QStringList>("serversOn");
    QTest::addColumn<QStringList>("serversOff");
    // Order matters, and a line may appear more than once.
    QTest::addColumn<QList<int>>("problemLines");
    QTest::addColumn<QList<StationProblem::Kind>>("problemKinds");

    using K = StationProblem::Kind;
    // CRLF line ends, a # comment, blanks around = or none, a negative longitude, and a
    // blank-separated server list; servers_off entries come back disabled.
    QTest::newRow("everything")
        << QByteArray(
               "# my station\r\ncallsign = DL0ABC\r\nlatitude = 48.153\r\nlongitude=-11.586\r\n"
               "norad_id = 99901\r\nservers = http://127.0.0.1:1/a https://b.example/t\r\n"
               "servers_off = https://c.example/\r\n")
        << "DL0ABC"
        << "48.1530,-11.5860" << 99901 << QStringList{"http://127.0.0.1:1/a", "https://b.example/t"}
        << QStringList{"https://c.example/"} << QList<int>{} << QList<K>{};
    // Keys match without regard to case, and the locator's centre gives the position.
    QTest::newRow("locator, keys in any case")
        << QByteArray("CallSign=OE1XYZ\nLOCATOR = JN58td\nNorad_ID = 5\n") << "OE1XYZ"
        << "48.1458,11.6250" << 5 << QStringList{} << QStringList{} << QList<int>{} << QList<K>{};
    QTest::newRow("latitude and longitude win over a locator")
        << QByteArray("locator = AA00aa\nlatitude = 1\nlongitude = 2\n") << ""
        << "1.0000,2.0000" << 0 << QStringList{} << QStringList{} << QList<int>{} << QList<K>{};
    // A URL in both lists ends up once, disabled.
    QTest::newRow("a server turned off on a later line")
        << QByteArray("servers = http://h/a\nservers_off = http://h/a\n") << ""
        << "" << 0 << QStringList{} << QStringList{"http://h/a"} << QList<int>{} << QList<K>{};
    QTest::newRow("problems, each on its line")
        << QByteArray("callsign DL1\nfoo = 1\nlatitude = 91\nlongitude = east\nlocator = ZZ99\n"
                      "norad_id = -3\nservers = ftp://x/ http://ok/ file:///etc\n")
        << ""
        << "" << 0 << QStringList{"http://ok/"} << QStringList{}
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 7}
        << QList<K>{K::NoEquals,   K::UnknownKey, K::BadNumber, K::BadNumber,
                    K::BadLocator, K::BadNumber,  K::BadUrl,    K::BadUrl};
    QTest::newRow("latitude without longitude")
        << QByteArray("\n\nlatitude = 10\n") << ""
        << "" << 0 << QStringList{} << QStringList{} << QList<int>{3} << QList<K>{K::HalfPosition};
    // The mark before the first key is skipped, and a bare CR ends a line.
    QTest::newRow("byte-order mark, lone CR line ends")
        << QByteArray("\xEF\xBB\xBF"
                      "callsign = G4AAA\rnorad_id = 7\r")
        << "G4AAA"
        << "" << 7 << QStringList{} << QStringList{} << QList<int>{} << QList<K>{};
    QByteArray large = "callsign = LONG\n";
    while (large.size() <= kMaxStationBytes)
        large += "# a comment line that pads the file out\n";
    large += "norad_id = 8\n";
    QTest::newRow("too large: the rest is not read")
        << large << "LONG"
        << "" << 0 << QStringList{} << QStringList{} << QList<int>{0} << QList<K>{K::TooLarge};
}

void TestStation::stationFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, callsign);
    QFETCH(QString, position);
    QFETCH(int, noradId);
    QFETCH(QStringList, serversOn);
    QFETCH(QStringList, serversOff);
    QFETCH(QList<int>, problemLines);
    QFETCH(QList<StationProblem::Kind>, problemKinds);

    const StationFile file = parseStation(text);
    const Station &s = file.station;
    QCOMPARE(s.callsign, callsign);
    // The position is compared as text at four places; no position prints as an empty string.
    QCOMPARE(s.position ? QStringLiteral("%1,%2")
                              .arg(s.position->latitude, 0, 'f', 4)
                              .arg(s.position->longitude, 0, 'f', 4)
                        : QString(),
             position);
    QCOMPARE(s.noradId.value_or(0), noradId);
    QStringList on, off;
    for (const ServerEntry &e : s.servers)
        (e.enabled ? on : off) << e.url;
    QCOMPARE(on, serversOn);
    QCOMPARE(off, serversOff);
    QList<int> lines;
    QList<StationProblem::Kind> kinds;
    for (const StationProblem &p : file.problems) {
        lines << p.line;
        kinds << p.kind;
        QVERIFY(!p.text().isEmpty());
    }
    QCOMPARE(lines, problemLines);
    QCOMPARE(kinds, problemKinds);
}

void TestStation::stationFileRoundTrip()
{
    Station s;
    s.callsign = QStringLiteral("DL0ABC\nservers = http://evil/"); // a line break cannot add a key
    s.position = GeoPosition{-33.8688, 151.2093};
    s.noradId = 99901;
    s.servers = {{QStringLiteral("http://127.0.0.1:8080/t"), true},
                 {QString::fromLatin1(kSatnogsTelemetryUrl), false}};
    const StationFile back = parseStation(stationText(s));
    QVERIFY(back.problems.isEmpty());
    // After writing and reading back, the line break has become a blank, so the text stays in the
    // callsign and no server is added.
    QCOMPARE(back.station.callsign, QStringLiteral("DL0ABC servers = http://evil/"));
    QCOMPARE(back.station.servers, s.servers);
    QCOMPARE(back.station.noradId, s.noradId);
    // Coordinates come back within 1e-6 degree, not bit for bit.
    QVERIFY(qAbs(back.station.position->latitude - s.position->latitude) < 1e-6);
    QVERIFY(qAbs(back.station.position->longitude - s.position->longitude) < 1e-6);

    s.callsign = QStringLiteral("OE1XYZ");
    s.locator = QStringLiteral("JN58td");
    s.position = maidenhead::toPosition(s.locator);
    // Comparing the whole Station shows the locator field is written back rather than replaced by
    // latitude and longitude.
    QCOMPARE(parseStation(stationText(s)).station, s); // a locator stays a locator

    // The SatNOGS endpoint is offered once, first and off, unless the station has it already.
    const QList<ServerEntry> offered = offeredServers({{QStringLiteral("http://a/"), true}});
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered.first(), (ServerEntry{QString::fromLatin1(kSatnogsTelemetryUrl), false}));
    // s.servers still holds the endpoint from the first part, so it comes back unchanged.
    QCOMPARE(offeredServers(s.servers), s.servers);
}

void TestStation::stationFileOnDisk()
{
    QTemporaryDir dir;
    // The sub folder does not exist: reading yields an empty station without problems, and the
    // write below must create the folder.
    const QString path = dir.filePath(QStringLiteral("sub/station.ini"));
    const StationFile missing = readStationFile(path);
    QVERIFY(missing.problems.isEmpty());
    QVERIFY(!missing.station.forwardingOn());

    Station s;
    s.callsign = QStringLiteral("DL0ABC");
    s.position = GeoPosition{48.153, 11.586};
    s.servers = {{QStringLiteral("http://127.0.0.1:1/"), true}};
    // Callsign, position and an enabled server are not enough; whyOff names the missing NORAD
    // number, and setting it turns forwarding on.
    QCOMPARE(s.whyOff(), QStringLiteral("no NORAD catalogue number is set"));
    s.noradId = 99901;
    QVERIFY(s.forwardingOn());
    QString reason;
    QVERIFY2(writeStationFile(path, s, &reason), qPrintable(reason));
    QCOMPARE(readStationFile(path).station.servers, s.servers);

    // Unreadable (a folder of that name): a problem, not an empty station without a word.
    const StationFile folder = readStationFile(dir.path());
    QCOMPARE(folder.problems.size(), 1);
    QCOMPARE(folder.problems.first().kind, StationProblem::Kind::CannotRead);
}

void TestStation::requestBody()
{
    Station s;
    // The & and = must be percent-encoded, or they would split the body into extra fields and the
    // count of 8 would fail.
    s.callsign = QStringLiteral("DL0ABC & co=1");
    s.position = GeoPosition{48.1530, 11.5860};
    s.noradId = 99901;
    const std::uint8_t radio[] = {0x00, 0xC0, 0xDB, 0xab, 0x7f};
    // The timestamp is in milliseconds and comes out as UTC text with milliseconds kept.
    const QByteArray body = sids::body(s, radio, 1550059205123);
    const QUrlQuery q(QString::fromLatin1(body));
    QCOMPARE(q.queryItems(QUrl::FullyDecoded).size(), 8);
    QCOMPARE(q.queryItemValue(QStringLiteral("noradID")), QStringLiteral("99901"));
    QCOMPARE(q.queryItemValue(QStringLiteral("source"), QUrl::FullyDecoded), s.callsign);
    QCOMPARE(q.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded),
             QStringLiteral("2019-02-13T12:00:05.123Z"));
    // Frame bytes are sent as upper-case hex, two digits per byte.
    QCOMPARE(q.queryItemValue(QStringLiteral("frame")), QStringLiteral("00C0DBAB7F"));
    QCOMPARE(q.queryItemValue(QStringLiteral("locator")), QStringLiteral("longLat"));
    QCOMPARE(q.queryItemValue(QStringLiteral("longitude")), QStringLiteral("11.5860E"));
    QCOMPARE(q.queryItemValue(QStringLiteral("latitude")), QStringLiteral("48.1530N"));
    QCOMPARE(q.queryItemValue(QStringLiteral("version")), QString::fromLatin1(torven::kVersion));
}

void TestStation::hemispheres_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    // Each row feeds one value to both formatters, which print its size to four places and its
    // sign as N/S or E/W; 151 degrees goes through as a latitude too.
    QTest::newRow("north, east") << 48.15301 << "48.1530N"
                                 << "48.1530E";
    QTest::newRow("south, west") << -33.86881 << "33.8688S"
                                 << "33.8688W";
    QTest::newRow("rounds up") << 151.20935 << "151.2094N"
                               << "151.2094E";
    // -0.00001 rounds to 0.0000 and takes the letters of a positive value, so a zero never shows S
    // or W.
    QTest::newRow("a hair south of zero shows no side of its own") << -0.00001 << "0.0000N"
                                                                   << "0.0000E";
    QTest::newRow("zero") << 0.0 << "0.0000N"
                          << "0.0000E";
}

void TestStation::hemispheres()
{
    QFETCH(double, degrees);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QCOMPARE(sids::latitude(degrees), latitude);
    QCOMPARE(sids::longitude(degrees), longitude);
}

void TestStation::radioFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("radio");
    QTest::newRow("data frame") << QByteArray::fromHex("00a4a6") << true;
    QTest::newRow("data frame on port 1") << QByteArray::fromHex("10a4a6") << true;
    QTest::newRow("command byte alone") << QByteArray::fromHex("00") << false;
    QTest::newRow("arrival stamp") << QByteArray::fromHex("090000016900000000") << false;
    // The literal is split so the 2 is not read into the hex escape, and the length of 20 is given
    // because the leading zero byte would otherwise end the string at once.
    QTest::newRow("text time stamp") << QByteArray("\x00"
                                                   "2019-02-13 12:00:05",
                                                   20)
                                     << false;
    QTest::newRow("TX delay command") << QByteArray::fromHex("0132") << false;
}

void TestStation::radioFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, radio);
    QCOMPARE(sids::isRadioFrame({reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                 std::size_t(frame.size())}),
             radio);
}

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
