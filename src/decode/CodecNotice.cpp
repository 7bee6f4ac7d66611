// SPDX-License-Identifier: GPL-3.0-or-later

#include "CodecNotice.h"

#include <utility>

namespace torven {

namespace {
// Built on first use, so it exists whenever either function first runs; it starts empty, which
// codecNotice takes as no handler.
CodecNoticeHandler &noticeHandler()
{
    static CodecNoticeHandler handler;
    return handler;
}
} // namespace

void setCodecNoticeHandler(CodecNoticeHandler handler)
{
    noticeHandler() = std::move(handler);
}

void codecNotice(const QString &message)
{
    if (const auto &handler = noticeHandler())
        handler(message);
}

} // namespace torven
