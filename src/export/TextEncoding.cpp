// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextEncoding.h"

#include <cerrno>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace torven::textencoding {

namespace {

// "UTF-8", "utf8", "UTF8" alike: upper case without '-' and '_'.
QByteArray normalized(const QByteArray &codeset)
{
    QByteArray out;
    for (const char c : codeset) {
        if (c != '-' && c != '_')
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

bool isUtf8(const QByteArray &codeset)
{
    return normalized(codeset) == "UTF8";
}

// The sets the files were always written in, one byte per character.
bool isLatin1(const QByteArray &codeset)
{
    const QByteArray n = normalized(codeset);
    return n.isEmpty() || n == "ISO88591" || n == "ISO8859.1" || n == "LATIN1" || n == "L1" ||
           n == "ANSIX3.41968" || n == "ASCII" || n == "USASCII" || n == "646";
}

// Through iconv, character by character where one does not fit; empty when the C library has no
// conversion to the set.
QByteArray throughIconv(const QString &text, const QByteArray &codeset, bool *converted)
{
    *converted = false;
    const iconv_t cd = iconv_open(codeset.constData(), "UTF-8");
    // iconv_open() reports failure as (iconv_t)-1, an integer cast to a pointer by its contract.
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        return {};
    QByteArray out;
    char buffer[64];
    auto convert = [&](const QByteArray &in) {
        char *from = const_cast<char *>(in.constData());
        size_t left = static_cast<size_t>(in.size());
        for (;;) {
            char *to = buffer;
            size_t room = sizeof buffer;
            const size_t r = iconv(cd, &from, &left, &to, &room);
            out.append(buffer, to - buffer);
            if (r != static_cast<size_t>(-1))
                return true;
            if (errno != E2BIG)
                return false;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One character: a surrogate pair stays together.
        const qsizetype n =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const qsizetype before = out.size();
        if (!convert(text.mid(i, n).toUtf8())) {
            out.truncate(before);
            iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial shift state
            out += '?';
        }
        i += n - 1;
    }
    // A set with shift states returns to its initial state at the end.
    char *to = buffer;
    size_t room = sizeof buffer;
    if (iconv(cd, nullptr, nullptr, &to, &room) != static_cast<size_t>(-1))
        out.append(buffer, to - buffer);
    iconv_close(cd);
    *converted = true;
    return out;
}

} // namespace

QByteArray localeCodeset()
{
    if (const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        QByteArray codeset(nl_langinfo_l(CODESET, user));
        freelocale(user);
        return codeset;
    }
    // A locale the system was not given: the set its name states.
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (name.isEmpty())
            continue;
        const qsizetype dot = name.indexOf('.');
        if (dot < 0)
            break;
        const qsizetype at = name.indexOf('@', dot);
        return name.mid(dot + 1, at < 0 ? -1 : at - dot - 1);
    }
    return QByteArrayLiteral("ANSI_X3.4-1968");
}

QByteArray encode(const QString &text, const QByteArray &codeset)
{
    if (isUtf8(codeset))
        return text.toUtf8();
    if (!isLatin1(codeset)) {
        bool converted = false;
        QByteArray out = throughIconv(text, codeset, &converted);
        if (converted)
            return out;
    }
    return text.toLatin1();
}

} // namespace torven::textencoding
