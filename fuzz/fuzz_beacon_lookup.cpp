// SPDX-License-Identifier: GPL-3.0-or-later

// "Go to beacon…" by reception time, over reception-time texts taken from a log's frames and over
// what a user types. Checked: a time found reads back as itself, and the search over a store of
// these times finds what a plain look at every beacon finds.
//
// Input: reception-time texts separated by LF (each cut to 19 bytes, as a record keeps them);
// the whole input is also tried as typed text.

#include "FuzzCheck.h"

#include "decode/BeaconFormat.h"
#include "decode/BeaconLookup.h"
#include "decode/RecordStore.h"

#include <array>
#include <cstdint>
#include <optional>

#include <QList>

using namespace torven;
using beaconlookup::TimeKey;

namespace {

FUZZ_NO_COVERAGE void checkReadsBack(const std::optional<TimeKey> &key)
{
    if (!key)
        return;
    const QString text = beaconlookup::timeText(*key);
    FUZZ_CHECK(text.size() == 19);
    FUZZ_CHECK(beaconlookup::timeKey(text.toLatin1()) == key);
}

// The first beacon at or after `time` by looking at every one: the lowest time not before it,
// the lowest number among equal times.
FUZZ_NO_COVERAGE int plainFirstAtOrAfter(const RecordStore &records, TimeKey time)
{
    int best = 0;
    TimeKey bestKey = 0;
    for (int slot = 1; slot <= records.recordCount(); ++slot) {
        const ReceptionTime rx = records.rxTime(slot);
        const std::optional<TimeKey> key = beaconlookup::timeKey(rx.view());
        if (key && *key >= time && (best == 0 || *key < bestKey)) {
            best = slot;
            bestKey = *key;
        }
    }
    return best;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    static const std::array<std::uint8_t, kBeaconPayloadLength> payload{};
    RecordStore records;
    QList<TimeKey> times;
    for (const QByteArray &line : input.split('\n')) {
        const QByteArray text = line.left(RecordStore::kRxTimeLength);
        records.append(payload.data(), text);
        const std::optional<TimeKey> key = beaconlookup::timeKey(text);
        checkReadsBack(key);
        if (key)
            times << *key << *key + 1;
    }
    times << 0;
    for (TimeKey time : times)
        FUZZ_CHECK(beaconlookup::firstAtOrAfter(records, time) ==
                   plainFirstAtOrAfter(records, time));

    // The same bytes typed into the dialog, with and without a day for a time of day alone.
    const QString typed = QString::fromLatin1(input);
    for (const std::optional<TimeKey> day :
         {std::optional<TimeKey>(), std::optional<TimeKey>(20190213120000)}) {
        const beaconlookup::Target target = beaconlookup::parseTarget(typed, day);
        if (target.kind == beaconlookup::Target::Kind::Time)
            checkReadsBack(target.time);
    }
    return 0;
}
