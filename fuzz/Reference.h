// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The rules a KISS log (and a live KISS connection) is read by, written out plainly, one byte at
// a time, with nothing shared with the reader: the yardstick the fuzz targets hold the real,
// chunked and vectorised, reader against.

#include "FuzzCheck.h"

#include <array>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace torven::fuzzref {

constexpr char kFend = '\xC0';
constexpr char kFesc = '\xDB';
constexpr char kTfend = '\xDC';
constexpr char kTfesc = '\xDD';

struct Framing
{
    QList<QByteArray> frames; // un-escaped
    qint64 skipped = 0;       // bytes outside frames
};

// The bytes between two FENDs, un-escaped in one pass from the left.
FUZZ_NO_COVERAGE inline QByteArray unescaped(const char *raw, qsizetype rawSize)
{
    QByteArray frame;
    frame.reserve(rawSize);
    for (qsizetype j = 0; j < rawSize; ++j) {
        const bool escape = raw[j] == kFesc && j + 1 < rawSize;
        if (escape && raw[j + 1] == kTfend) {
            frame.append(kFend);
            ++j;
        } else if (escape && raw[j + 1] == kTfesc) {
            frame.append(kFesc);
            ++j;
        } else if (escape) {
            frame.append(raw[j]); // a FESC before anything else stays, the next byte is data
            frame.append(raw[++j]);
        } else {
            frame.append(raw[j]);
        }
    }
    return frame;
}

// The frames of a log.
FUZZ_NO_COVERAGE inline Framing frames(const QByteArray &log)
{
    Framing out;
    const char *bytes = log.constData();
    const qsizetype size = log.size();
    qsizetype i = 0;
    while (i < size) {
        if (bytes[i++] != kFend) {
            // Not an opening FEND: it and everything up to and including the next FEND go.
            ++out.skipped;
            while (i < size) {
                ++out.skipped;
                if (bytes[i++] == kFend)
                    break;
            }
            continue;
        }
        const qsizetype begin = i;
        while (i < size && bytes[i] != kFend)
            ++i;
        out.frames.append(unescaped(bytes + begin, i - begin));
        ++i; // the closing FEND, if there is one
    }
    return out;
}

// The frames of one live connection: bytes before its first FEND belong to no frame; every FEND
// after that closes the frame before it and opens the next; an empty frame is no frame; a frame
// still open when the connection ends was cut short and is dropped (it is no byte outside a
// frame either). A frame longer than 64 KiB is no frame: its bytes, as received, count as bytes
// outside frames, also when it never ends.
FUZZ_NO_COVERAGE inline Framing liveFrames(const QByteArray &stream)
{
    constexpr qsizetype kLimit = 64 * 1024;
    Framing out;
    const char *bytes = stream.constData();
    const qsizetype size = stream.size();
    qsizetype i = 0;
    while (i < size && bytes[i] != kFend) {
        ++out.skipped;
        ++i;
    }
    while (i < size) {
        const qsizetype begin = ++i; // past a FEND, which opens a frame
        while (i < size && bytes[i] != kFend)
            ++i;
        const QByteArray frame = unescaped(bytes + begin, i - begin);
        if (frame.size() > kLimit)
            out.skipped += i - begin;
        else if (i < size && i > begin) // one never closed is dropped
            out.frames.append(frame);
    }
    return out;
}

// "L | HEX" of a frame.
FUZZ_NO_COVERAGE inline QByteArray line(const QByteArray &frame)
{
    return QByteArray::number(frame.size()) + " | " + frame.toHex().toUpper();
}

// The reception time of a 9-byte frame with command 0x09: its milliseconds since 1970 as a UTC
// date, for four-digit years only.
FUZZ_NO_COVERAGE inline std::optional<QByteArray> millisecondsTimeStamp(const QByteArray &frame)
{
    if (frame.size() != 9 || frame[0] != '\x09')
        return std::nullopt;
    quint64 ms = 0;
    for (int i = 1; i < 9; ++i)
        ms = ms << 8 | static_cast<quint8>(frame[i]);
    if (ms > (1ULL << 62))
        return std::nullopt;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
    if (!at.isValid() || at.date().year() > 9999)
        return std::nullopt;
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
}

// The reception time of a text frame: every byte after the command byte is printable ASCII, tab,
// CR or LF, and they hold "20" and two digits somewhere; the time is those bytes. NUL bytes at the
// end are padding, no part of the text.
FUZZ_NO_COVERAGE inline std::optional<QByteArray> textTimeStamp(const QByteArray &frame)
{
    if (frame.size() < 2)
        return std::nullopt;
    QByteArray text = frame.mid(1);
    while (text.endsWith('\0')) // NUL padding after the text
        text.chop(1);
    for (const char c : text) {
        const auto b = static_cast<quint8>(c);
        if (!((b >= 0x20 && b <= 0x7E) || b == '\t' || b == '\r' || b == '\n'))
            return std::nullopt;
    }
    for (qsizetype j = 0; j + 4 <= text.size(); ++j) {
        if (text[j] == '2' && text[j + 1] == '0' && text[j + 2] >= '0' && text[j + 2] <= '9' &&
            text[j + 3] >= '0' && text[j + 3] <= '9')
            return text;
    }
    return std::nullopt;
}

// The reception time a frame sets, if it is a time-stamp frame of either kind.
FUZZ_NO_COVERAGE inline std::optional<QByteArray> timeStamp(const QByteArray &frame)
{
    if (auto ms = millisecondsTimeStamp(frame))
        return ms;
    return textTimeStamp(frame);
}

// The 512 FrameBuffer slots after a frame: bytes 1..min(L-1, 512), a 0 in slot L, the rest kept.
FUZZ_NO_COVERAGE inline void loadFrameBuffer(std::array<int, 513> &buffer, const QByteArray &frame)
{
    const qsizetype length = frame.size();
    for (qsizetype k = 1; k < length && k <= 512; ++k)
        buffer[static_cast<std::size_t>(k)] = static_cast<quint8>(frame[k]);
    if (length >= 1 && length <= 512)
        buffer[static_cast<std::size_t>(length)] = 0;
}

} // namespace torven::fuzzref
