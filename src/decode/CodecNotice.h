// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

#include <QString>

namespace torven {

// The one message the field-by-field codec can raise. The core never shows UI: whoever wants to
// see it (the window, with a message box) installs a handler; without one it is dropped.
using CodecNoticeHandler = std::function<void(const QString &message)>;
void setCodecNoticeHandler(CodecNoticeHandler handler);

// Hands the message to the handler, if one is installed.
void codecNotice(const QString &message);

inline constexpr const char *kAssembleRangeMessage =
    "Start record can not be greater then End record...!";

} // namespace torven
