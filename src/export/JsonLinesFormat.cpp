// SPDX-License-Identifier: GPL-3.0-or-later

#include "JsonLinesFormat.h"

#include "decode/BeaconPayload.h"
#include "intake/TimeStamp.h"

#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torven {

namespace {

// What goes before each parameter's value: a comma, its key and a colon; and the mode's name
// after the mode's number.
struct Piece
{
    char text[32];
    std::uint8_t length;
};

constexpr std::array<Piece, kParameterCount> kKeyFragments = [] {
    std::array<Piece, kParameterCount> fragments{};
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        Piece &f = fragments[i];
        std::size_t n = 0;
        f.text[n++] = ',';
        f.text[n++] = '"';
        for (const char *k = jsonlines::kParameterKeys[i]; *k != '\0'; ++k)
            f.text[n++] = *k;
        f.text[n++] = '"';
        f.text[n++] = ':';
        f.length = static_cast<std::uint8_t>(n);
    }
    return fragments;
}();

// The mode's name after the mode's number, for each value of the mode byte.
constexpr std::array<Piece, 256> kModeNames = [] {
    std::array<Piece, 256> names{};
    for (int b = 0; b < 256; ++b) {
        Piece &f = names[static_cast<std::size_t>(b)];
        std::size_t n = 0;
        for (const char *c = ",\"obc_mode_name\":"; *c != '\0'; ++c)
            f.text[n++] = *c;
        const char *name = modeName(b);
        if (name == nullptr) {
            for (const char *c = "null"; *c != '\0'; ++c)
                f.text[n++] = *c;
        } else {
            f.text[n++] = '"';
            for (const char *c = name; *c != '\0'; ++c)
                f.text[n++] = *c;
            f.text[n++] = '"';
        }
        f.length = static_cast<std::uint8_t>(n);
    }
    return names;
}();

// Each character of a text (a Latin-1 code 0..255) as it stands in a JSON string: UTF-8, with
// quote, backslash and the C0, DEL and C1 control characters escaped.
struct CharText
{
    char text[7];
    std::uint8_t length;
};

constexpr std::array<CharText, 256> kCharTexts = [] {
    constexpr char hexDigits[] = "0123456789abcdef";
    std::array<CharText, 256> texts{};
    for (unsigned c = 0; c < 256; ++c) {
        CharText &f = texts[c];
        std::size_t n = 0;
        if (c == '"' || c == '\\') {
            f.text[n++] = '\\';
            f.text[n++] = static_cast<char>(c);
        } else if (c == '\n' || c == '\r' || c == '\t') {
            f.text[n++] = '\\';
            f.text[n++] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            for (char e : {'\\', 'u', '0', '0'})
                f.text[n++] = e;
            f.text[n++] = hexDigits[c >> 4];
            f.text[n++] = hexDigits[c & 15];
        } else if (c < 0x80) {
            f.text[n++] = static_cast<char>(c);
        } else { // U+00A0..U+00FF: two bytes
            f.text[n++] = static_cast<char>(0xC0 | c >> 6);
            f.text[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        f.length = static_cast<std::uint8_t>(n);
    }
    return texts;
}();

// The same for the character an address byte stands for.
constexpr std::array<CharText, 256> kAddressTexts = [] {
    std::array<CharText, 256> texts{};
    for (unsigned b = 0; b < 256; ++b)
        texts[b] = kCharTexts[payload::addressChar(static_cast<std::uint8_t>(b))];
    return texts;
}();

// Writes a character's text; 8 bytes are stored, whatever its length.
char *put(char *p, const CharText &c)
{
    std::memcpy(p, c.text, 8);
    return p + c.length;
}

// A text of bytes that all stand for themselves (printable ASCII but quote and backslash), as
// nearly every reception time, call sign and beacon text is, is copied as it stands.
bool isPlain(std::uint8_t c)
{
    return kCharTexts[c].length == 1;
}

bool allPlain(const std::uint8_t *text, std::size_t n)
{
#if defined(__SSE2__)
    if (n >= 16) { // a reception time: two loads that overlap cover its 16 to 19 bytes
        const __m128i below = _mm_set1_epi8(0x1F);
        const __m128i above = _mm_set1_epi8(0x7F);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        auto plainAt = [&](const std::uint8_t *at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
            const __m128i special =
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
            return _mm_movemask_epi8(_mm_andnot_si128(special, printable)) == 0xFFFF;
        };
        bool plain = true;
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16)
            plain &= plainAt(text + i);
        return plain && (i == n || plainAt(text + n - 16));
    }
#endif
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i)
        plain &= isPlain(text[i]);
    return plain;
}

char *putText(char *p, const std::uint8_t *text, std::size_t n)
{
    if (allPlain(text, n)) {
        if (n == LastTimeStamp::kKept) // nearly every reception time: a copy of known size
            std::memcpy(p, text, LastTimeStamp::kKept);
        else
            std::memcpy(p, text, n);
        return p + n;
    }
    for (std::size_t i = 0; i < n; ++i)
        p = put(p, kCharTexts[text[i]]);
    return p;
}

// The character an address byte stands for when it stands for itself in JSON, else 0.
constexpr std::array<char, 256> kPlainAddressChars = [] {
    std::array<char, 256> chars{};
    for (unsigned b = 0; b < 256; ++b) {
        const char16_t c = payload::addressChar(static_cast<std::uint8_t>(b));
        if (kCharTexts[c].length == 1)
            chars[b] = static_cast<char>(c);
    }
    return chars;
}();

// The address characters of positions first..last.
template <int First, int Last> char *putAddress(char *p, const std::uint8_t *payload)
{
    char chars[Last - First + 1];
    bool plain = true;
    for (int pos = First; pos <= Last; ++pos) {
        chars[pos - First] = kPlainAddressChars[payload[pos - 1]];
        plain &= chars[pos - First] != 0;
    }
    if (plain) {
        std::memcpy(p, chars, sizeof chars);
        return p + sizeof chars;
    }
    for (int pos = First; pos <= Last; ++pos)
        p = put(p, kAddressTexts[payload[pos - 1]]);
    return p;
}

char *putLiteral(char *p, const char *text, std::size_t n)
{
    std::memcpy(p, text, n);
    return p + n;
}

template <std::size_t N> char *putLiteral(char *p, const char (&text)[N])
{
    return putLiteral(p, text, N - 1);
}

} // namespace

namespace {

// Every parameter from index I on: its key, then its value; the mode's name after the mode.
template <int I>
[[gnu::always_inline]] inline char *putFields(char *p, const std::uint8_t *payload,
                                              const BeaconNumberTexts &numbers)
{
    if constexpr (I == kParameterCount) {
        return p;
    } else {
        constexpr std::size_t keyLength = kKeyFragments[I].length;
        std::memcpy(p, kKeyFragments[I].text, keyLength);
        p = numbers.write(p + keyLength, payload, I);
        if constexpr (I == kModeParameter) {
            const Piece &name = kModeNames[payload[kParameterTable[kModeParameter].position - 1]];
            std::memcpy(p, name.text, sizeof name.text);
            p += name.length;
        }
        return putFields<I + 1>(p, payload, numbers);
    }
}

} // namespace

char *jsonlines::Formatter::writeTexts(char *p, const std::uint8_t *payload)
{
    // Destination positions 1..5 (its sixth character is not shown), then source 8..13.
    p = putLiteral(p, ",\"call_signs\":\"");
    p = putAddress<1, 5>(p, payload);
    p = putLiteral(p, " -> ");
    p = putAddress<8, 13>(p, payload);
    p = putLiteral(p, "\",\"beacon_text\":\"");
    p = putText(p, payload + 16, 5);
    *p++ = '"';
    return p;
}

char *jsonlines::writeText(char *out, QByteArrayView text)
{
    return putText(out, reinterpret_cast<const std::uint8_t *>(text.data()),
                   static_cast<std::size_t>(text.size()));
}

char *jsonlines::Formatter::writeLine(char *out, qint64 record, QByteArrayView rxTime,
                                      const std::uint8_t *payload)
{
    char *p = putLiteral(out, "{\"record\":");
    p = record >= 0 && record <= 0xFFFFFFFF
            ? BeaconNumberTexts::writeUnsigned(p, static_cast<std::uint32_t>(record))
            : std::to_chars(p, p + 24, record).ptr;
    p = putLiteral(p, ",\"rx_time\":");
    if (rxTime.isEmpty()) {
        p = putLiteral(p, "null");
    } else {
        *p++ = '"';
        p = putText(p, reinterpret_cast<const std::uint8_t *>(rxTime.data()),
                    static_cast<std::size_t>(rxTime.size()));
        *p++ = '"';
    }
    // The beacons of one satellite nearly always carry the same call signs and text: their
    // part of the line is made again only when positions 1..21 change.
    if (!m_textsValid || std::memcmp(m_textsFrom, payload, sizeof m_textsFrom) != 0) {
        std::memcpy(m_textsFrom, payload, sizeof m_textsFrom);
        m_textsLength = static_cast<std::size_t>(writeTexts(m_texts, payload) - m_texts);
        m_textsValid = true;
    }
    std::memcpy(p, m_texts, m_textsLength);
    p += m_textsLength;
    p = putFields<0>(p, payload, m_numbers);
    *p++ = '}';
    *p++ = '\n';
    return p;
}

} // namespace torven
