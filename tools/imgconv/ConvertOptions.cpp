// SPDX-License-Identifier: GPL-3.0-or-later

#include "ConvertOptions.h"

namespace torven::imgconv {

namespace {

using Kind = ConvertProblem::Kind;

const QStringList kSupportedFormats{QStringLiteral("png")};

class Parser
{
public:
    explicit Parser(const QStringList &arguments) : m_args(arguments) {}

    ParsedOptions run()
    {
        bool optionsEnded = false;
        while (m_next < m_args.size()) {
            const QString arg = m_args.at(m_next++);
            if (!optionsEnded && arg == QLatin1String("--"))
                optionsEnded = true;
            else if (!optionsEnded && arg.startsWith(QLatin1Char('-')))
                option(arg);
            else if (!m_inputSeen)
                input(arg);
            else
                problem(Kind::ExtraArgument, arg,
                        QStringLiteral("only one input file is converted"));
        }
        const ConvertOptions &o = m_result.options;
        if (o.outputFormat.isEmpty() && !m_seen.contains(QLatin1String("-out")))
            problem(Kind::MissingOption, QStringLiteral("-out"),
                    QStringLiteral("no output format given"));
        if (!m_inputSeen)
            problem(Kind::MissingInput, {}, QStringLiteral("no input file given"));
        return m_result;
    }

private:
    void input(const QString &arg)
    {
        m_inputSeen = true;
        if (arg.isEmpty())
            problem(Kind::BadValue, arg, QStringLiteral("the input file name is empty"));
        else
            m_result.options.inputPath = arg;
    }

    void option(const QString &name)
    {
        if (m_seen.contains(name)) {
            problem(Kind::RepeatedOption, name, QStringLiteral("given more than once"));
            skipValues(name);
            return;
        }
        m_seen.append(name);
        ConvertOptions &o = m_result.options;
        if (name == QLatin1String("-out")) {
            if (const auto value = takeValue(name)) {
                const QString format = value->toLower();
                if (kSupportedFormats.contains(format))
                    o.outputFormat = format;
                else
                    problem(Kind::UnsupportedFormat, *value,
                            QStringLiteral("only png output is supported"));
            }
        } else if (name == QLatin1String("-transpcolor")) {
            const auto r = takeNumber(name, 0, 255);
            const auto g = takeNumber(name, 0, 255);
            const auto b = takeNumber(name, 0, 255);
            if (r && g && b)
                o.transparentColor = qRgb(*r, *g, *b);
        } else if (name == QLatin1String("-colors")) {
            if (const auto n = takeNumber(name, 2, 256))
                o.maxColors = *n;
        } else if (name == QLatin1String("-quiet")) {
            o.quiet = true;
        } else if (name == QLatin1String("-D")) {
            o.deleteInput = true;
        } else {
            m_seen.removeLast();
            problem(Kind::UnknownOption, name, QStringLiteral("unknown option"));
        }
    }

    // A value never starts with "-", so a missing value does not swallow the next option.
    std::optional<QString> takeValue(const QString &name)
    {
        if (m_next < m_args.size() && !m_args.at(m_next).startsWith(QLatin1Char('-')))
            return m_args.at(m_next++);
        problem(Kind::MissingValue, name, QStringLiteral("a value is missing"));
        return std::nullopt;
    }

    std::optional<int> takeNumber(const QString &name, int min, int max)
    {
        const auto value = takeValue(name);
        if (!value)
            return std::nullopt;
        bool ok = false;
        const int n = value->toInt(&ok, 10);
        if (ok && n >= min && n <= max)
            return n;
        problem(Kind::BadValue, name,
                QStringLiteral("\"%1\" is not a whole number from %2 to %3")
                    .arg(*value)
                    .arg(min)
                    .arg(max));
        return std::nullopt;
    }

    void skipValues(const QString &name)
    {
        const int count = name == QLatin1String("-transpcolor")                               ? 3
                          : name == QLatin1String("-out") || name == QLatin1String("-colors") ? 1
                                                                                              : 0;
        for (int i = 0;
             i < count && m_next < m_args.size() && !m_args.at(m_next).startsWith(QLatin1Char('-'));
             ++i)
            ++m_next;
    }

    void problem(Kind kind, const QString &where, const QString &what)
    {
        m_result.problems.append({kind, where, what});
    }

    const QStringList &m_args;
    qsizetype m_next = 0;
    QStringList m_seen;
    bool m_inputSeen = false;
    ParsedOptions m_result;
};

} // namespace

ParsedOptions parseOptions(const QStringList &arguments)
{
    return Parser(arguments).run();
}

QString usageText()
{
    return QStringLiteral(
        "Usage: torven1-imgconv -out png [-transpcolor R G B] [-colors N] [-quiet] [-D] FILE\n"
        "  -out png             write FILE's picture as a PNG beside it, extension png\n"
        "  -transpcolor R G B   pixels of exactly this colour become fully transparent\n"
        "  -colors N            at most N colours (2 to 256), written as a palette\n"
        "  -quiet               print nothing\n"
        "  -D                   delete FILE once the PNG is completely written\n");
}

} // namespace torven::imgconv
