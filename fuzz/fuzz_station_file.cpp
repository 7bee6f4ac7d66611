// SPDX-License-Identifier: GPL-3.0-or-later

// The station file's parser on any bytes: it must neither crash nor break its promises. The call
// sign holds no line end, a position lies on Earth, every server is an http or https URL named
// once, a problem names a line the file has, only a file over the size limit is too large, and
// what the parser read is written back as a file that reads the same.
//
// Input: the file's bytes.

#include "FuzzCheck.h"

#include "forward/Station.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QSet>

using namespace torven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const forward::StationFile file = forward::parseStation(bytes);
    const forward::Station &s = file.station;

    FUZZ_CHECK(!s.callsign.contains(u'\r') && !s.callsign.contains(u'\n'));
    if (s.position) {
        FUZZ_CHECK(std::fabs(s.position->latitude) <= 90 &&
                   std::fabs(s.position->longitude) <= 180);
        if (!s.locator.isEmpty())
            FUZZ_CHECK(forward::maidenhead::toPosition(s.locator) == s.position);
    }
    QSet<QString> urls;
    for (const forward::ServerEntry &server : s.servers) {
        FUZZ_CHECK(forward::isServerUrl(server.url));
        FUZZ_CHECK(!urls.contains(server.url));
        urls.insert(server.url);
    }
    const qsizetype read = std::min<qsizetype>(bytes.size(), forward::kMaxStationBytes);
    const qsizetype lineEnds = std::count_if(bytes.begin(), bytes.begin() + read,
                                             [](char c) { return c == '\r' || c == '\n'; });
    bool tooLarge = false;
    for (const forward::StationProblem &problem : file.problems) {
        FUZZ_CHECK(problem.line >= 0 && problem.line <= lineEnds + 1);
        tooLarge = tooLarge || problem.kind == forward::StationProblem::Kind::TooLarge;
    }
    FUZZ_CHECK(tooLarge == (bytes.size() > forward::kMaxStationBytes));

    const forward::StationFile back = forward::parseStation(forward::stationText(s));
    FUZZ_CHECK(back.problems.isEmpty());
    FUZZ_CHECK(back.station.callsign == s.callsign.simplified() ||
               back.station.callsign == s.callsign);
    FUZZ_CHECK(back.station.noradId == s.noradId);
    // The file lists the servers turned on, then those turned off: the same servers, each in the
    // same state, perhaps in another order.
    auto sorted = [](QList<forward::ServerEntry> list) {
        std::sort(list.begin(), list.end(),
                  [](const auto &a, const auto &b) { return a.url < b.url; });
        return list;
    };
    FUZZ_CHECK(sorted(back.station.servers) == sorted(s.servers));
    FUZZ_CHECK(back.station.position.has_value() == s.position.has_value());
    if (s.position) {
        FUZZ_CHECK(std::fabs(back.station.position->latitude - s.position->latitude) < 1e-6);
        FUZZ_CHECK(std::fabs(back.station.position->longitude - s.position->longitude) < 1e-6);
    }
    return 0;
}
