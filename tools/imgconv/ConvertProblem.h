// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace torven::imgconv {

// Why a command line was refused or a conversion failed.
struct ConvertProblem
{
    enum class Kind
    {
        // the command line
        UnknownOption,
        MissingValue,
        BadValue,
        UnsupportedFormat,
        RepeatedOption,
        MissingOption,
        MissingInput,
        ExtraArgument,
        // the conversion
        ReadFailed,
        OutputIsInput,
        ReduceFailed,
        WriteFailed,
        InputChanged, // replaced or removed during the conversion
        DeleteFailed,
    };
    Kind kind = Kind::BadValue;
    QString where; // the argument or the file concerned
    QString what;
};

} // namespace torven::imgconv
