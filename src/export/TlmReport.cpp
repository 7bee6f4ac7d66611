// SPDX-License-Identifier: GPL-3.0-or-later

#include "TlmReport.h"

#include "TextEncoding.h"

#include "decode/BeaconFormat.h"
#include "decode/BeaconPresentation.h"
#include "decode/BeaconRecord.h"

namespace torven {

// Builds the TLM report from the view's texts. freshView fills in every parameter's caption and
// unit with an empty value, and show then overwrites the values and time line from one record.
// lines lays these out as banner, rule, empty line, time line, empty line and one line per
// parameter, and bytes encodes each line and ends it with CR LF.
ReportTexts ReportTexts::freshView()
{
    ReportTexts texts;
    for (int i = 0; i < kParameterCount; ++i) {
        texts.captions << BeaconPresentation::caption(i);
        texts.values << QString();
        texts.units << BeaconPresentation::unit(i);
    }
    return texts;
}

void ReportTexts::show(const BeaconRecord &record, const QLocale &locale)
{
    const BeaconTexts shown = BeaconPresentation(locale).texts(record);
    values = QStringList(shown.values.begin(), shown.values.end());
    obcTime = shown.obcTime;
}

namespace tlm {

QString banner()
{
    return QStringLiteral("TORVEN-1 Telemetry Decoder   by the TORVEN-1 ground team");
}

QString padRight(const QString &text, int width)
{
    return text.size() >= width ? text : text.leftJustified(width, QLatin1Char(' '));
}

QStringList lines(const ReportTexts &texts)
{
    QStringList out;
    out.reserve(kLineCount);
    out << banner() << QString(kRuleLength, QLatin1Char('=')) << QString() << texts.obcTime
        << QString();
    for (int i = 0; i < kParameterCount; ++i) {
        // Caption "Mode", value "3" and no unit give "Mode" plus 16 spaces, then ": 3 " with a
        // trailing space; value() gives an empty text past a list's end.
        out << padRight(texts.captions.value(i), kCaptionWidth) + QLatin1String(": ") +
                   texts.values.value(i) + QLatin1Char(' ') + texts.units.value(i);
    }
    return out;
}

QByteArray bytes(const ReportTexts &texts, const QByteArray &codeset)
{
    QByteArray out;
    for (const QString &line : lines(texts))
        out += textencoding::encode(line, codeset) + "\r\n";
    return out;
}

} // namespace tlm
} // namespace torven
