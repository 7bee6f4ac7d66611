// SPDX-License-Identifier: GPL-3.0-or-later

#include "JsonLinesFormat.h"

#include "decode/BeaconFormat.h"
#include "decode/NumberText.h"
#include "decode/RecordStore.h"

#include <cstdio>

#include <QIODevice>

namespace torven {

namespace {

void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(u));
                out += esc;
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    out += '"';
}

void appendNumber(QByteArray &out, double value)
{
    char buf[numbertext::kMaxChars];
    out.append(buf, numbertext::write(value, buf));
}

} // namespace

void jsonlines::appendLine(QByteArray &line, qint64 record, const BeaconRecord &rec)
{
    line += "{\"record\":" + QByteArray::number(record);
    line += ",\"rxTime\":";
    appendString(line, rec.rxTime);
    line += ",\"callSigns\":";
    appendString(line, rec.callSigns);
    line += ",\"beaconText\":";
    appendString(line, rec.beaconText);
    line += ",\"mode\":";
    if (const char *mode = modeName(rec.values[kModeParameter]))
        line += QByteArray("\"") + mode + '"';
    else
        line += "null";
    line += ",\"parameters\":{";
    for (int i = 0; i < kParameterCount; ++i) {
        const ParameterInfo &p = kParameterTable[static_cast<std::size_t>(i)];
        if (i > 0)
            line += ',';
        appendString(line, QString::fromLatin1(p.caption));
        line += ":{\"value\":";
        appendNumber(line, rec.values[static_cast<std::size_t>(i)]);
        line += ",\"unit\":";
        appendString(line, QString::fromLatin1(p.unit));
        line += '}';
    }
    line += "}}\n";
}

bool jsonlines::write(QIODevice &out, const RecordStore &records)
{
    QByteArray line;
    for (int r = 1; r <= records.recordCount(); ++r) {
        line.clear();
        appendLine(line, r, records.record(r));
        if (out.write(line) != line.size())
            return false;
    }
    return true;
}

} // namespace torven
