// SPDX-License-Identifier: GPL-3.0-or-later

#include "SampleLogGenerator.h"

#include <cstdio>

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringList>

// torven1-samplegen [--seed N] [--beacons N | --bytes N] [--ms-stamps] -o FILE
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    torven::samplegen::Options options;
    QString output;
    const QStringList args = QCoreApplication::arguments();
    auto number = [&](qsizetype i, bool *ok) { return i < args.size() ? args.at(i).toLongLong(ok) : (*ok = false, 0LL); };
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool ok = true;
        if (a == QLatin1String("--seed"))
            options.seed = static_cast<std::uint64_t>(number(++i, &ok));
        else if (a == QLatin1String("--beacons"))
            options.beacons = number(++i, &ok);
        else if (a == QLatin1String("--bytes"))
            options.targetBytes = number(++i, &ok);
        else if (a == QLatin1String("--ms-stamps"))
            options.stamps = torven::samplegen::StampStyle::Milliseconds;
        else if (a == QLatin1String("-o") && i + 1 < args.size())
            output = args.at(++i);
        else
            ok = false;
        if (!ok) {
            std::fputs("Usage: torven1-samplegen [--seed N] [--beacons N | --bytes N] [--ms-stamps] -o FILE\n", stderr);
            return 2;
        }
    }
    if (output.isEmpty()) {
        std::fputs("torven1-samplegen: -o FILE is required\n", stderr);
        return 2;
    }
    QSaveFile file(output);
    const QByteArray log = torven::samplegen::generate(options);
    if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size() || !file.commit()) {
        std::fprintf(stderr, "torven1-samplegen: cannot write %s: %s\n", qPrintable(output),
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
