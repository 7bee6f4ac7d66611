// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BeaconFormat.h"

#include <array>

#include <QLocale>
#include <QString>
#include <QStringList>

namespace torven {

struct BeaconRecord;

// The texts of one beacon, as the record view shows them and the TLM report writes them.
struct BeaconTexts
{
    std::array<QString, kParameterCount> values; // the value boxes: numbers, the mode by its name
    QString obcTime;                             // "OBC Time: " and the on-board date
    QString callSigns;                           // "DDDDD -> SSSSSS"
    QString beaconText;
    QString rxTime;
};

// How a beacon reads as text for a locale: the one place that makes the texts of a beacon, for
// the record view, the TLM report of the window and that of the command-line decoder.
class BeaconPresentation
{
public:
    explicit BeaconPresentation(const QLocale &locale = QLocale()) : m_locale(locale) {}

    BeaconTexts texts(const BeaconRecord &record) const;
    // A value box's text: the general number format with the locale's decimal separator; the
    // OBC mode by its name ("INIT", "NORM", "SAFE"), or its number for a mode without one.
    QString valueText(int index, double value) const;
    // "OBC Time: " and the on-board date, or the prefix alone when there is none.
    QString obcTimeLine(double unixSeconds) const;
    // A text of the frame as a label shows it: up to its first NUL.
    static QString frameText(const QString &text);

    // The parameter's caption and unit (empty for none), from the beacon format.
    static QString caption(int index);
    static QString unit(int index);
    static QStringList captions();

private:
    QLocale m_locale;
};

} // namespace torven
