// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringList>

namespace torven {

struct BeaconRecord;

// The texts of the record view that the TLM report copies, as the window shows them.
struct ReportTexts
{
    QString obcTime;      // the on-board time line ("OBC Time: …")
    QStringList captions; // 22 parameter captions
    QStringList values;   // 22 value box texts
    QStringList units;    // 22 unit texts, empty where a parameter has none

    // A view right after a load: the table's captions and units, empty values and time line.
    static ReportTexts freshView();

    // What the record view shows after showing `record`: numbers in the general format of the
    // locale, for index 0 the mode's name, or its number for a mode without a name.
    void show(const BeaconRecord &record, const QLocale &locale);
};

// The TLM report: the banner, 53 "=", an empty line, the time line, an empty line, then one line
// per parameter: caption padded to 20, ": ", value, " ", unit.
namespace tlm {

inline constexpr int kLineCount = 27;
inline constexpr int kRuleLength = 53;
inline constexpr int kCaptionWidth = 20;

QString banner();

// Appends spaces up to `width` characters; a longer text stays whole.
QString padRight(const QString &text, int width);

// The 27 lines without line ends. Missing entries of the lists count as empty texts.
QStringList lines(const ReportTexts &texts);

// The file's bytes: every line followed by CR LF, in the character set `codeset` (see
// textencoding::encode: Latin-1 for the C locale, a character the set lacks becomes "?").
QByteArray bytes(const ReportTexts &texts, const QByteArray &codeset);

} // namespace tlm
} // namespace torven
