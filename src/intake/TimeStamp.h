// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "SmallCopy.h"

#include "decode/StampText.h"

#include <QByteArrayView>

namespace torven {

namespace timetext {
class Reader;
}

// The reception time of the beacons that follow: what the latest time-stamp frame said. Only its
// first 19 characters ever reach a record, so only those are kept. Never cleared.
class LastTimeStamp
{
public:
    static constexpr int kKept = 19;

    QByteArrayView text() const { return QByteArrayView(m_text, m_length); }
    bool isEmpty() const { return m_length == 0; }
    void set(QByteArrayView text)
    {
        const auto n = static_cast<std::size_t>(std::min<qsizetype>(text.size(), kKept));
        copySmall(m_text, text.data(), n);
        m_length = static_cast<std::uint8_t>(n);
        ++m_generation;
    }
    // Changes with every set(), so whoever noted where the text came from can tell whether it
    // still does.
    std::uint32_t generation() const { return m_generation; }

private:
    char m_text[kKept] = {};
    std::uint8_t m_length = 0;
    std::uint32_t m_generation = 0;
};

namespace timestamp {

// Frames that carry a reception time:
//  - text: every byte after the command byte is printable ASCII, TAB, CR or LF, and somewhere
//    they hold a year 2000..2099 ("20" and two digits); the time is those bytes as text. NUL
//    bytes at the end pad the text and are no part of it;
//  - binary: 9 bytes, command byte 0x09, then milliseconds since 1970-01-01 UTC, big-endian;
//    the time is that instant as "YYYY-MM-DD hh:mm:ss".
// Binary beacons never pass the text test: their call-sign bytes are shifted above 0x7E.
// What apply() took the frame for.
enum class Applied
{
    No,
    Text,
    Milliseconds
};
Applied apply(std::span<const std::uint8_t> frame, LastTimeStamp &stamp);
// The same in two steps, the first of which depends on the frame alone and may run on another
// thread: what apply() would take the frame for, then taking it so.
Applied classify(std::span<const std::uint8_t> frame);
Applied applyAs(std::span<const std::uint8_t> frame, Applied kind, LastTimeStamp &stamp);

// The quick answer for nearly every frame of a log: a beacon fails on its first address byte.
inline bool mayBeTimeStamp(std::span<const std::uint8_t> frame)
{
    if (frame.size() == 9 && frame[0] == 0x09)
        return true;
    if (frame.size() < 2)
        return false;
    const std::uint8_t b = frame[1];
    return (b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\r' || b == '\n';
}

bool isTextTimeStamp(std::span<const std::uint8_t> frame);
// The text of a text time stamp: the bytes after the command byte without the NUL bytes that pad
// them at the end (some stations write the time into a fixed-size field).
inline std::span<const std::uint8_t> stampText(std::span<const std::uint8_t> frame)
{
    std::size_t n = frame.size();
    while (n > 1 && frame[n - 1] == 0)
        --n;
    return frame.subspan(1, n - 1);
}
// The time of a frame applied as `kind` as the record store keeps it for the beacons after it
// (RecordStore::rxSecondsCodeOf() of what the frame leaves in a LastTimeStamp): worked out where
// the frame is framed, off the thread that stores the records.
std::uint32_t secondsCode(std::span<const std::uint8_t> frame, Applied kind,
                          timetext::Reader &reader);

// The text test of isTextTimeStamp for a frame that arrives in pieces, too long to be held whole:
// add() its pieces in order, command byte first; then isTextTimeStamp() answers as the whole-frame
// test would, and text() holds what the frame would leave in a LastTimeStamp.
class TextStampScan
{
public:
    void add(std::span<const std::uint8_t> piece);
    bool isTextTimeStamp() const;
    QByteArrayView text() const { return QByteArrayView(m_head, m_headLength); }

private:
    char m_head[LastTimeStamp::kKept] = {};
    std::uint8_t m_headLength = 0;
    std::uint8_t m_tail[3] = {}; // the last bytes of the text so far, for a year across pieces
    std::uint8_t m_tailLength = 0;
    bool m_commandSeen = false;
    bool m_allText = true;
    bool m_padding = false; // NUL padding began: only NUL bytes may follow
    bool m_year = false;
};

inline constexpr std::uint8_t kMillisecondsCommand = 0x09;
inline constexpr std::size_t kMillisecondsFrameLength = 9;
// The binary time-stamp frame of the instant: command byte 0x09, then the milliseconds
// big-endian.
inline void millisecondsFrame(std::uint64_t ms, std::uint8_t *out)
{
    out[0] = kMillisecondsCommand;
    for (std::size_t i = 0; i < 8; ++i)
        out[8 - i] = static_cast<std::uint8_t>(ms >> (8 * i));
}

// "YYYY-MM-DD hh:mm:ss" (UTC) for the milliseconds, into out[19]; false when the year would not
// have four digits.
inline bool formatMilliseconds(std::uint64_t ms, char *out)
{
    return stamptext::formatMilliseconds(ms, out);
}

} // namespace timestamp
} // namespace torven
