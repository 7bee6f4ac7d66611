// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgramArguments.h"

#include "DisplayText.h"

#include <cstdio>
#include <cstring>

#include <QCommandLineParser>

namespace torven::programargs {

namespace {

constexpr char16_t kKeptByteBase = 0xDC00; // U+DC80..U+DCFF: bytes 0x80..0xFF that are not UTF-8

// Checking the unit before keeps the low half of a real surrogate pair, which can fall in the same
// range, from being taken for a kept byte.
bool isKeptByte(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    // A lone low surrogate: valid UTF-8 never gives one, so it can only be a kept byte.
    return c >= kKeptByteBase + 0x80 && c <= kKeptByteBase + 0xFF &&
           (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at p (end excluded), or 0.
int utf8Length(const unsigned char *p, const unsigned char *end, char32_t *codePoint)
{
    const unsigned char b = p[0];
    int n = 0;
    char32_t c = 0;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 upward only code
    // points past U+10FFFF, so they fail at once, as do stray continuation bytes.
    if (b < 0x80)
        n = 1, c = b;
    else if (b >= 0xC2 && b <= 0xDF)
        n = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, c = b & 0x07;
    else
        return 0;
    // A sequence cut short by the end of the argument is not UTF-8 either, so its bytes are then
    // kept one by one.
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six payload bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        c = c << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *codePoint = c;
    return n;
}

// Hands the text over in parts: runs of plain text, and the bytes kept one by one.
template <typename OnPlain, typename OnByte>
void forEachPart(const QString &text, OnPlain &&onPlain, OnByte &&onByte)
{
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByte(text, i))
            continue;
        onPlain(QStringView(text).sliced(plainFrom, i - plainFrom));
        onByte(static_cast<char>(text.at(i).unicode() - kKeptByteBase));
        plainFrom = i + 1;
    }
    // This is the plain run after the last kept byte, possibly empty; the callback also gets empty
    // runs between adjacent kept bytes.
    onPlain(QStringView(text).sliced(plainFrom));
}

QString decode(const char *bytes)
{
    QString text;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + std::strlen(bytes);
    while (p < end) {
        char32_t c = 0;
        const int n = utf8Length(p, end, &c);
        if (n == 0) {
            // Any byte below 0x80 is a whole character, so only bytes 0x80 and up can fail here,
            // and the kept unit always lands in U+DC80..U+DCFF: byte 0xFF becomes U+DCFF.
            text += QChar(static_cast<char16_t>(kKeptByteBase + *p));
            ++p;
            continue;
        }
        if (c < 0x10000) {
            text += QChar(static_cast<char16_t>(c));
        } else {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        }
        p += n;
    }
    return text;
}

} // namespace

QStringList fromArgv(int argc, const char *const *argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << decode(argv[i]);
    return arguments;
}

QByteArray nativeBytes(const QString &argument)
{
    QByteArray bytes;
    // Plain runs are encoded again as UTF-8 and kept units turn back into their bytes, so an
    // argument from fromArgv() gives back exactly the bytes it came from.
    forEachPart(
        argument, [&](QStringView plain) { bytes += plain.toUtf8(); },
        [&](char byte) { bytes += byte; });
    return bytes;
}

bool isPlainText(const QString &argument)
{
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (isKeptByte(argument, i))
            return false;
    }
    return true;
}

QString shown(const QString &text)
{
    QString out;
    forEachPart(
        text, [&](QStringView plain) { out += displaytext::escaped(plain.toString()); },
        [&](char byte) {
            // Kept bytes are at least 0x80, so the unpadded hex always has two digits, as in \xFF.
            out += QLatin1String("\\x") +
                   QString::number(static_cast<unsigned char>(byte), 16).toUpper();
        });
    return out;
}

void printError(const QString &program, const QString &message)
{
    std::fputs(QStringLiteral("%1: %2\n").arg(program, shown(message)).toUtf8().constData(),
               stderr);
}

QString usageErrorText(const QString &program, const QString &message)
{
    // The program name fills both %1 places, so the help hint names the same command.
    return QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, shown(message));
}

int usageError(const QString &program, const QString &message)
{
    std::fputs(usageErrorText(program, message).toUtf8().constData(), stderr);
    return kExitUsage;
}

QString parserError(const QCommandLineParser &parser)
{
    // The text is trimmed, its final period dropped and its first letter lowered, so that it reads
    // after the "program: " prefix: "Unknown option 'x'." becomes "unknown option 'x'".
    QString text = parser.errorText().trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace torven::programargs
