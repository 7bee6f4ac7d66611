// SPDX-License-Identifier: GPL-3.0-or-later

#include "CsvFormat.h"

#include "decode/BeaconFormat.h"
#include "decode/NumberText.h"
#include "decode/RecordStore.h"

#include <cstring>
#include <vector>

#include <QIODevice>
#include <QLocale>

namespace torven {

QStringList csv::defaultCaptions()
{
    QStringList captions;
    for (const ParameterInfo &p : kParameterTable)
        captions << QString::fromLatin1(p.caption);
    return captions;
}

bool csv::write(QIODevice &out, const RecordStore &records, const QStringList &captions,
                const QString &decimalSeparator)
{
    QByteArray header("time;");
    for (const QString &caption : captions)
        header += caption.toLatin1() + ';';
    header += "\r\n";
    if (out.write(header) != header.size())
        return false;

    const char separator = decimalSeparator.size() == 1 && decimalSeparator.at(0).unicode() < 256
                               ? static_cast<char>(decimalSeparator.at(0).unicode())
                               : '.';
    constexpr std::size_t kChunk = 1 << 20;
    // A line is at most 19 + 1 + 22 * (numbertext::kMaxChars + 1) + 2 bytes.
    constexpr std::size_t kLineMax = 24 + kParameterCount * (numbertext::kMaxChars + 1);
    std::vector<char> buf(kChunk + kLineMax);
    std::size_t used = 0;
    auto flush = [&] {
        const bool ok = out.write(buf.data(), static_cast<qint64>(used)) == static_cast<qint64>(used);
        used = 0;
        return ok;
    };
    for (int r = 1; r <= records.recordCount(); ++r) {
        char *p = buf.data() + used;
        const ReceptionTime rxTime = records.rxTime(r);
        const QByteArrayView rx = rxTime.view();
        std::memcpy(p, rx.data(), static_cast<std::size_t>(rx.size()));
        p += rx.size();
        *p++ = ';';
        for (int i = 0; i < kParameterCount; ++i) {
            const int n = numbertext::write(records.value(r, i), p);
            if (separator != '.') {
                if (char *dot = static_cast<char *>(std::memchr(p, '.', static_cast<std::size_t>(n))))
                    *dot = separator;
            }
            p += n;
            *p++ = ';';
        }
        *p++ = '\r';
        *p++ = '\n';
        used = static_cast<std::size_t>(p - buf.data());
        if (used >= kChunk && !flush())
            return false;
    }
    return used == 0 || flush();
}

QString localeDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 256)
        return point;
    return QStringLiteral(".");
}

} // namespace torven
