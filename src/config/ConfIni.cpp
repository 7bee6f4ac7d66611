// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConfIni.h"

namespace torven::config {

namespace {

// Spaces only: a tab is an ordinary character of a key or a value.
QString trimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.sliced(begin, end - begin);
}

void applyLine(const QString &line, int number, ConfIni &out)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) {
        out.problems.append({ConfProblem::Kind::NoEquals, number, line});
        return;
    }
    // Upper-casing never adds or removes an "=", so cutting first and upper-casing the key
    // alone finds the same key as upper-casing the whole line.
    const QString key = trimSpaces(line.left(eq)).toUpper();
    const QString value = trimSpaces(line.sliced(eq + 1));
    if (key == QLatin1String("IMAGE_PATH"))
        out.imagePath = value;
    else if (key == QLatin1String("SCREENSHOT"))
        out.screenshotButton = value.toUpper() == QLatin1String("YES");
    else
        out.problems.append({ConfProblem::Kind::UnknownKey, number, key});
}

} // namespace

ConfIni parseConfIni(QByteArrayView bytes)
{
    ConfIni out;
    bool cut = false;
    if (bytes.size() > kMaxConfBytes) {
        bytes = bytes.first(kMaxConfBytes);
        cut = true;
    }
    // A file saved with a byte-order mark would otherwise hide its first key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    int number = 0;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        if (end == n && cut)
            break; // the line the size limit cut in two is not trusted
        ++number;
        applyLine(QString::fromUtf8(bytes.sliced(start, end - start)), number, out);
        if (end < n && bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    if (cut)
        out.problems.append(
            {ConfProblem::Kind::TooLarge, 0,
             QStringLiteral("only the first %1 bytes were read").arg(kMaxConfBytes)});
    return out;
}

} // namespace torven::config
