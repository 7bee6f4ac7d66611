// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace torven {

class RawFrameList;

// Finding a text in the frame list's "L | HEX" lines, as the Frames window lists them, without
// making a line object per frame: ten million frames are looked through in about a second.
namespace framesearch {

enum class Direction
{
    Forward,
    Backward,
};

// What a find text looks for: hex digits in either letter case; a text of hex digits and blanks
// alone ("C0 00 41", copied from a hex dump) is bytes and looks for its digits without the
// blanks. Empty when there is nothing to look for.
QByteArray needle(const QString &text);

// The first of the first `rows` lines, after `from` in `direction` and on around the end, whose
// text holds `needle`; `from` itself comes last. -1 when none does (or the needle is empty).
// `from` -1 starts at the first line (forward) or the last (backward).
qsizetype find(const RawFrameList &frames, qsizetype rows, const QByteArray &needle, qsizetype from,
               Direction direction);

} // namespace framesearch
} // namespace torven
