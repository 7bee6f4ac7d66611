// SPDX-License-Identifier: GPL-3.0-or-later

#include "LimitsFile.h"

#include "base/DisplayText.h"
#include "base/RegularFile.h"

#include <array>
#include <charconv>
#include <cmath>

#include <QFile>
#include <QStandardPaths>

namespace torven {

namespace {

using Kind = LimitsProblem::Kind;

// The file's key order, used both when writing and in the order check, where each earlier bound
// may not exceed a later one. An index k into this array is also the key's index in parseLimits'
// keyLine.
constexpr std::array<LimitBound, 4> kBounds{LimitBound::RedLow, LimitBound::YellowLow,
                                            LimitBound::YellowHigh, LimitBound::RedHigh};

// The writable counterpart of ParameterLimits::at(). Any bound not among the first three, None
// included, lands on redHigh, so callers pass only members of kBounds.
std::optional<double> &field(ParameterLimits &l, LimitBound b)
{
    switch (b) {
    case LimitBound::RedLow:
        return l.redLow;
    case LimitBound::YellowLow:
        return l.yellowLow;
    case LimitBound::YellowHigh:
        return l.yellowHigh;
    default:
        return l.redHigh;
    }
}

// A piece of the file for a message: escaped, and cut where it would make the line too long.
QString shown(QByteArrayView text)
{
    // At most the first 60 bytes are shown; an ellipsis is appended when the text was longer.
    QString s =
        displaytext::escaped(QString::fromUtf8(text.first(std::min<qsizetype>(text.size(), 60))));
    if (text.size() > 60)
        s += QChar(0x2026);
    return s;
}

// from_chars reads "." whatever the locale but takes no leading '+', so one is skipped first.
// Trailing text ("7.3V"), an empty value, an out-of-range value, and "inf" or "nan" (which
// from_chars accepts) all give nullopt; "+7" gives 7.
std::optional<double> number(QByteArrayView text)
{
    double v = 0;
    const char *end = text.data() + text.size();
    const char *begin = text.data();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

QByteArray limitNumberText(double v)
{
    char buf[64];
    // to_chars without a format gives the shortest text that reads back to the same double. If it
    // fails, the text is empty.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    QByteArray text(buf, ec == std::errc() ? ptr - buf : 0);
    // "7" reads back the same, but "7.0" says at a glance that it is a voltage, not a count.
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") &&
        !text.contains("nan"))
        text += ".0";
    return text;
}

// The parameter must lie in 0..kParameterCount-1; it is not checked.
const char *limitsSection(int parameter)
{
    return kParameterKeys[static_cast<std::size_t>(parameter)];
}

int parameterOfSection(QByteArrayView name)
{
    // Exact, case-sensitive byte comparison against each key in turn.
    for (int p = 0; p < kParameterCount; ++p)
        if (name == QByteArrayView(limitsSection(p)))
            return p;
    return -1;
}

QString LimitsReadResult::message(const QString &fileName) const
{
    if (problems.isEmpty())
        return {};
    const LimitsProblem &p = problems.first();
    if (p.line == 0)
        return QStringLiteral("%1: %2").arg(fileName, p.what);
    return QStringLiteral("%1:%2: %3").arg(fileName).arg(p.line).arg(p.what);
}

LimitsReadResult parseLimits(QByteArrayView text)
{
    // Every problem in the file is collected rather than stopping at the first. The order check
    // runs after all lines are read, and the limits are kept only when no problem was found.
    LimitsReadResult result;
    LimitSet limits;
    // Where each section and key was given, to name both lines of a repetition or a conflict.
    std::array<int, kParameterCount> sectionLine{};
    // Zero means not seen yet, since lines count from 1.
    std::array<std::array<int, 4>, kParameterCount> keyLine{};
    int current = -1;       // parameter of the section being read
    // inSection with current == -1 marks an unknown or repeated section. Its keys are still
    // checked for name and number but are not stored.
    bool inSection = false; // also true in a section of an unknown name, whose keys are passed over
    auto problem = [&](Kind kind, int line, const QString &what) {
        result.problems.append({kind, line, what});
    };

    // A UTF-8 byte order mark is skipped so the first line can start with '[' or '#'.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    int lineNo = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView raw = text.sliced(at, end - at);
        at = end + 1;
        ++lineNo;
        // trimmed() also drops a trailing '\r', so CRLF files read the same.
        const QByteArrayView line = raw.trimmed();
        // Comments count only at the start of a line. "red_low = 7 # note" fails as a number.
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                problem(Kind::NotAnIniLine, lineNo,
                        QStringLiteral("\"%1\" has no closing ]").arg(shown(line)));
                continue;
            }
            // The brackets are removed and the name trimmed, so "[ eps_battery_volt_v ]" is
            // accepted.
            const QByteArrayView name = line.sliced(1, line.size() - 2).trimmed();
            inSection = true;
            current = parameterOfSection(name);
            if (current < 0) {
                problem(Kind::UnknownParameter, lineNo,
                        QStringLiteral("[%1] is no parameter: sections are named by the --json "
                                       "keys, such as [eps_battery_volt_v]")
                            .arg(shown(name)));
                continue;
            }
            int &first = sectionLine[static_cast<std::size_t>(current)];
            if (first != 0) {
                problem(Kind::Repeated, lineNo,
                        QStringLiteral("[%1] was given before, on line %2")
                            .arg(QLatin1String(limitsSection(current)))
                            .arg(first));
                // The keys of a repeated section are ignored, so the values of the first one
                // stand.
                current = -1;
                continue;
            }
            first = lineNo;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) {
            problem(
                Kind::NotAnIniLine, lineNo,
                QStringLiteral("\"%1\" is neither a [parameter] nor key = value").arg(shown(line)));
            continue;
        }
        // The first '=' splits key from value. A further '=' stays in the value and makes it no
        // number.
        const QByteArrayView key = line.first(eq).trimmed();
        const QByteArrayView value = line.sliced(eq + 1).trimmed();
        int b = -1;
        for (std::size_t k = 0; k < kBounds.size(); ++k)
            if (key == QByteArrayView(boundKey(kBounds[k])))
                b = static_cast<int>(k);
        if (b < 0) {
            problem(Kind::UnknownKey, lineNo,
                    QStringLiteral("\"%1\" is no limit: the keys are red_low, yellow_low, "
                                   "yellow_high and red_high")
                        .arg(shown(key)));
            continue;
        }
        // The key name is checked before the section, so an unknown key ahead of every section is
        // reported as UnknownKey, not OutsideSection.
        if (!inSection) {
            problem(Kind::OutsideSection, lineNo,
                    QStringLiteral("%1 stands before any [parameter] section").arg(shown(key)));
            continue;
        }
        // Values are checked even in an unknown or repeated section, so a bad number there is
        // still reported.
        const std::optional<double> v = number(value);
        if (!v) {
            problem(Kind::NotANumber, lineNo,
                    QStringLiteral("%1 = \"%2\" is not a number (numbers are written like 7.3)")
                        .arg(shown(key), shown(value)));
            continue;
        }
        if (current < 0)
            continue; // the section's own problem was told
        int &first = keyLine[static_cast<std::size_t>(current)][static_cast<std::size_t>(b)];
        // On a repeated key the first value is kept and the repeat is reported.
        if (first != 0) {
            problem(Kind::Repeated, lineNo,
                    QStringLiteral("%1 of [%2] was given before, on line %3")
                        .arg(shown(key), QLatin1String(limitsSection(current)))
                        .arg(first));
            continue;
        }
        first = lineNo;
        field(limits.of(current), kBounds[static_cast<std::size_t>(b)]) = *v;
    }

    // Within a parameter the limits must lie in order; the later line of a pair is blamed.
    for (int p = 0; p < kParameterCount; ++p) {
        // All six pairs are compared, unset ones skipped, so red_low 8.0 with only red_high 6.0 is
        // still caught. Equal limits pass. One misplaced value can yield several problems: with
        // red_low 7.5, yellow_low 7.3 and yellow_high 7.4, red_low is reported against both.
        const ParameterLimits &l = limits.of(p);
        for (std::size_t i = 0; i < kBounds.size(); ++i) {
            for (std::size_t j = i + 1; j < kBounds.size(); ++j) {
                const auto a = l.at(kBounds[i]);
                const auto c = l.at(kBounds[j]);
                if (!a || !c || *a <= *c)
                    continue;
                const auto &lines = keyLine[static_cast<std::size_t>(p)];
                // Both limits of the pair are set, so both lines are nonzero; the later one is
                // named.
                problem(Kind::OutOfOrder, std::max(lines[i], lines[j]),
                        QStringLiteral("%1 (%2) lies above %3 (%4) of [%5]")
                            .arg(QLatin1String(boundKey(kBounds[i])),
                                 QString::fromLatin1(limitNumberText(*a)),
                                 QLatin1String(boundKey(kBounds[j])),
                                 QString::fromLatin1(limitNumberText(*c)),
                                 QLatin1String(limitsSection(p))));
            }
        }
    }
    // The order problems were appended last; the stable sort puts them among the others by line,
    // keeping the order in which problems on one line were found.
    std::stable_sort(
        result.problems.begin(), result.problems.end(),
        [](const LimitsProblem &x, const LimitsProblem &y) { return x.line < y.line; });
    // Otherwise result.limits stays the default, empty set.
    if (result.ok())
        result.limits = limits;
    return result;
}

LimitsReadResult readLimitsFile(const QString &path)
{
    LimitsReadResult result;
    QFile file;
    const QString why = openRegularFile(path, file);
    if (!why.isEmpty()) {
        result.problems.append({Kind::CannotRead, 0, why});
        return result;
    }
    // The size is refused before any byte is read.
    if (file.size() > kMaxLimitsFileSize) {
        result.problems.append(
            {Kind::TooLarge, 0,
             QStringLiteral("larger than %1 bytes: not a limits file").arg(kMaxLimitsFileSize)});
        return result;
    }
    // One byte more than the limit is requested, so a file that grew after the size check is still
    // caught below.
    const QByteArray bytes = file.read(kMaxLimitsFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        result.problems.append({Kind::CannotRead, 0, file.errorString()});
        return result;
    }
    if (bytes.size() > kMaxLimitsFileSize) {
        result.problems.append(
            {Kind::TooLarge, 0,
             QStringLiteral("larger than %1 bytes: not a limits file").arg(kMaxLimitsFileSize)});
        return result;
    }
    return parseLimits(bytes);
}

QByteArray limitsFileText(const LimitSet &limits)
{
    // The header lines all start with '#', so parseLimits passes over them. Parameters with no
    // limits get no section, and an empty set gives the header alone.
    QByteArray text =
        "# TORVEN-1 limits: one [section] per parameter (its --json key), with any of\n"
        "# red_low, yellow_low, yellow_high, red_high. Below red_low or above red_high\n"
        "# is red, else below yellow_low or above yellow_high is yellow; a value on a\n"
        "# limit is inside.\n";
    for (int p = 0; p < kParameterCount; ++p) {
        const ParameterLimits &l = limits.of(p);
        if (l.isEmpty())
            continue;
        text += "\n[";
        text += limitsSection(p);
        text += "]\n";
        // Keys are written in kBounds order, each number by limitNumberText(), so reading the text
        // back gives the same doubles.
        for (LimitBound b : kBounds) {
            if (const auto v = l.at(b)) {
                text += boundKey(b);
                text += " = ";
                text += limitNumberText(*v);
                text += '\n';
            }
        }
    }
    return text;
}

QString defaultLimitsPath()
{
    // Only the path is built; no directory is created.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/torven1/limits.ini");
}

} // namespace torven
