// SPDX-License-Identifier: GPL-3.0-or-later

#include "BeaconPresentation.h"

#include "BeaconRecord.h"
#include "RecordText.h"

namespace torven {

BeaconTexts BeaconPresentation::texts(const BeaconRecord &record) const
{
    BeaconTexts t;
    for (int i = 0; i < kParameterCount; ++i)
        t.values[std::size_t(i)] = valueText(i, record.values[std::size_t(i)]);
    // The UNIX timestamp parameter (index 7) is given a second rendering as the on-board time
    // line.
    t.obcTime = obcTimeLine(record.values[kUnixTimeParameter]);
    t.callSigns = frameText(record.callSigns);
    t.beaconText = frameText(record.beaconText);
    t.rxTime = frameText(record.rxTime);
    return t;
}

QString BeaconPresentation::valueText(int index, double value) const
{
    // Only the OBC mode (index 0) is given as a mode text. Every other parameter is formatted as a
    // number in the held locale.
    return index == kModeParameter ? recordtext::modeText(value, m_locale)
                                   : recordtext::numberText(value, m_locale);
}

QString BeaconPresentation::obcTimeLine(double unixSeconds) const
{
    return recordtext::obcTimeLine(unixSeconds, m_locale);
}

QString BeaconPresentation::frameText(const QString &text)
{
    // Cuts at the first NUL, so "AB\0\0C" gives "AB". A text without a NUL comes back whole.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString BeaconPresentation::caption(int index)
{
    return QString::fromLatin1(kParameterTable[std::size_t(index)].caption);
}

QString BeaconPresentation::unit(int index)
{
    return QString::fromLatin1(kParameterTable[std::size_t(index)].unit);
}

QStringList BeaconPresentation::captions()
{
    // Captions come in table index order, the same order the grid and CSV columns use.
    QStringList all;
    for (int i = 0; i < kParameterCount; ++i)
        all << caption(i);
    return all;
}

} // namespace torven
