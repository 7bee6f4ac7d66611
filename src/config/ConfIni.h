// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace torven::config {

// A line of conf.ini that had no effect, or a reason the file was not read in full.
struct ConfProblem
{
    enum class Kind
    {
        NoEquals,   // a line without "="
        UnknownKey, // a key other than IMAGE_PATH and SCREENSHOT
        TooLarge,   // the file is longer than kMaxConfBytes; the rest was not read
        CannotRead, // the file exists but could not be read; defaults stay
    };
    Kind kind = Kind::NoEquals;
    int line = 0;   // 1-based line number; 0 for the file as a whole
    QString detail; // the key, the line, or the reason

    bool operator==(const ConfProblem &) const = default;
};

// What conf.ini sets. A key the file does not give stays unset, so the caller keeps its default.
struct ConfIni
{
    std::optional<QString> imagePath;     // as written: Linux paths are case-sensitive
    std::optional<bool> screenshotButton; // true only for the value YES, in any case
    QList<ConfProblem> problems;
};

// More than any real settings file holds; a larger file is read up to here, so that a wrong file
// in the program's folder cannot stall the start.
inline constexpr qsizetype kMaxConfBytes = qsizetype{64} * 1024;

// Applies the line rules to the bytes of a conf.ini (UTF-8). Lines end with CR LF, a lone CR or
// a lone LF. Keys are matched in upper case; only spaces are trimmed; a "#" in the first column
// makes a comment; the last occurrence of a key wins.
ConfIni parseConfIni(QByteArrayView bytes);

} // namespace torven::config
