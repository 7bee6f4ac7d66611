// SPDX-License-Identifier: GPL-3.0-or-later

#include "CsvFormat.h"

#include "decode/BeaconFormat.h"
#include "decode/BeaconPresentation.h"
#include "decode/RecordStore.h"
#include "intake/TimeStamp.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include <QIODevice>
#include <QLocale>

namespace torven {

QStringList csv::defaultCaptions()
{
    return BeaconPresentation::captions();
}

QByteArray csv::headerLine(const QStringList &captions)
{
    // Each caption is followed by ';', just as each field of a line is, so header and lines have
    // the same column count and both end in ";\r\n".
    QByteArray header("time;");
    for (const QString &caption : captions)
        header += caption.toLatin1() + ';';
    header += "\r\n";
    return header;
}

char csv::separatorByte(const QString &decimalSeparator)
{
    // Only a single Latin-1 character can be a byte in the line; "," gives ',', while anything
    // longer or wider falls back to '.'.
    return decimalSeparator.size() == 1 && decimalSeparator.at(0).unicode() < 256
               ? static_cast<char>(decimalSeparator.at(0).unicode())
               : '.';
}

namespace {

// True when the text holds ";", a quote, CR or LF: it must be quoted.
bool needsQuotes(QByteArrayView text)
{
#if defined(__SSE2__)
    if (text.size() >= 16) { // a reception time: two loads that overlap cover its 16 to 19 bytes
        auto any = [](const char *at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')),
                                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                                              _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
            return _mm_movemask_epi8(hits) != 0;
        };
        bool found = false;
        qsizetype i = 0;
        for (; i + 16 <= text.size(); i += 16)
            found |= any(text.data() + i);
        // For 19 bytes the loop checks bytes 0..15, leaves i at 16, and a second load at 3 covers
        // 3..18; for exactly 16 the loop covers all and no second load happens.
        return found || (i < text.size() && any(text.data() + text.size() - 16));
    }
#endif
    bool found = false;
    for (char c : text)
        found |= c == ';' || c == '"' || c == '\r' || c == '\n';
    return found;
}

} // namespace

char *csv::writeText(char *out, QByteArrayView text)
{
    const bool quote = needsQuotes(text);
    // A spreadsheet takes a field starting with one of these for a formula.
    const bool formula = !text.isEmpty() && (text.front() == '=' || text.front() == '+' ||
                                             text.front() == '-' || text.front() == '@');
    char *p = out;
    if (!quote && !formula) {
        if (text.size() ==
            LastTimeStamp::kKept) // nearly always: a copy of known size is a few moves
            std::memcpy(p, text.data(), LastTimeStamp::kKept);
        else
            std::copy(text.begin(), text.end(), p);
        return p + text.size();
    }
    if (quote)
        *p++ = '"';
    if (formula)
        *p++ = '\'';
    for (char c : text) {
        if (c == '"')
            *p++ = '"';
        *p++ = c;
    }
    if (quote)
        *p++ = '"';
    return p;
}

char *csv::writeLine(char *out, QByteArrayView rxTime, const std::uint8_t *payload,
                     const BeaconNumberTexts &numbers)
{
    char *p = writeText(out, rxTime);
    *p++ = ';';
    // Nothing goes before a field and a ';' after each, so the last field is also followed by ';'
    // ahead of the CRLF.
    p = numbers.writeAll(
        p, payload, [](char *at, int) { return at; },
        [](char *at, int) {
            *at = ';';
            return at + 1;
        });
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

bool csv::write(QIODevice &out, const RecordStore &records, const QStringList &captions,
                const QString &decimalSeparator, int *leftOut)
{
    const QByteArray header = headerLine(captions);
    if (out.write(header) != header.size())
        return false;

    const BeaconNumberTexts numbers(separatorByte(decimalSeparator));
    constexpr std::size_t kChunk = 1 << 20;
    // The buffer holds a chunk plus one longest line, so a line started while fewer than kChunk
    // bytes are held always fits; it is flushed once kChunk is reached.
    std::vector<char> buf(kChunk + kMaxLineLength);
    std::size_t used = 0;
    auto flush = [&] {
        const bool ok =
            out.write(buf.data(), static_cast<qint64>(used)) == static_cast<qint64>(used);
        used = 0;
        return ok;
    };
    const int count = records.recordCount();
    // Set before any line is written, so the caller gets the lost count even when a later write
    // fails.
    if (leftOut)
        *leftOut = records.lostCount();
    // Records are numbered from 1; lost ones produce no line at all.
    for (int r = 1; r <= count; ++r) {
        if (records.isLost(r))
            continue;
        const ReceptionTime rxTime = records.rxTime(r);
        char *end = writeLine(buf.data() + used, rxTime.view(), records.payload(r), numbers);
        used = static_cast<std::size_t>(end - buf.data());
        if (used >= kChunk && !flush())
            return false;
    }
    // A last partial chunk is written; an empty remainder needs no call and counts as success.
    return used == 0 || flush();
}

QString localeDecimalSeparator()
{
    // The same rule as separatorByte: one Latin-1 character or '.', so the separator offered never
    // gets replaced later.
    QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 256)
        return point;
    return QStringLiteral(".");
}

} // namespace torven
