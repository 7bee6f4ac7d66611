// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "LimitSet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace torven {

// The limits file: an INI file with one section per parameter, named by its --json key, and the
// keys red_low, yellow_low, yellow_high, red_high (each optional):
//
//     # lines starting with # or ; are comments
//     [eps_battery_voltage_v]
//     red_low = 7.0
//     yellow_low = 7.3
//
// Numbers are written with "." whatever the locale.
struct LimitsProblem
{
    enum class Kind
    {
        CannotRead,       // the file cannot be opened or read (line 0)
        TooLarge,         // larger than kMaxLimitsFileSize (line 0)
        NotAnIniLine,     // neither a comment, a [section] nor key = value
        UnknownParameter, // a section that names no parameter
        UnknownKey,       // a key other than the four limits
        NotANumber,       // a value that is no finite number
        Repeated,         // a section or a key given twice
        OutsideSection,   // a key before the first section
        OutOfOrder,       // red_low <= yellow_low <= yellow_high <= red_high does not hold
    };
    Kind kind = Kind::NotAnIniLine;
    int line = 0; // from 1; 0 for the file as a whole
    QString what; // a sentence for the user, naming the line's text where that helps
    bool operator==(const LimitsProblem &) const = default;
};

struct LimitsReadResult
{
    LimitSet limits; // empty when there is any problem: a faulty file changes nothing
    QList<LimitsProblem> problems;
    bool ok() const { return problems.isEmpty(); }
    // "limits.ini:4: ..." for the first problem, for one-line messages.
    QString message(const QString &fileName) const;
};

// Files larger than this are refused unread.
inline constexpr qint64 kMaxLimitsFileSize = 1 << 20;

LimitsReadResult parseLimits(QByteArrayView iniText);
// Reads a regular file (a FIFO or device is refused without waiting on it).
LimitsReadResult readLimitsFile(const QString &path);
// The text saved for a set of limits; parseLimits() reads it back to the same set.
QByteArray limitsFileText(const LimitSet &limits);

// A limit as the file and the command line write it: the shortest text that reads back the
// same number, with a decimal point ("7.0", "7.3", "60.0").
QByteArray limitNumberText(double value);

// $XDG_CONFIG_HOME/torven1/limits.ini (normally ~/.config/torven1/limits.ini).
QString defaultLimitsPath();

// The section name of a parameter (its --json key), and the parameter of a section name (-1).
const char *limitsSection(int parameter);
int parameterOfSection(QByteArrayView name);

} // namespace torven
