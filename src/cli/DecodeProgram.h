// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <csignal>
#include <functional>

#include <QStringList>

#include <unistd.h>

namespace torven::cli {

// What one run of torven1-decode writes to and is interrupted by. The program passes its own
// standard output and error; a test passes files of its own and runs the program in process.
struct DecodeStreams
{
    int out = STDOUT_FILENO;
    int err = STDERR_FILENO;
    // Raised by Ctrl-C or TERM (the signal's number); null: never interrupted.
    const volatile std::sig_atomic_t *interrupted = nullptr;
    // Called once the command line and the files are found good, just before the reading starts:
    // from then on Ctrl-C ends the reading instead of the program. May be empty.
    std::function<void()> catchInterrupts;
    // Set by the run when it stopped because *interrupted was raised: the signal the program
    // should now end by, so that its caller sees Ctrl-C or TERM as such.
    int endedBySignal = 0;
};

// The whole of torven1-decode: reads `arguments` (those after the program's name, kept bytes as
// programargs::fromArgv() gives them), decodes, writes, and returns the exit status: 0, 1 for a
// failure, 2 for a usage error, 3 when --violations found a value outside its limits. Needs a
// QCoreApplication (live reception and forwarding run its event loop).
int runDecodeProgram(const QStringList &arguments, DecodeStreams &streams);

} // namespace torven::cli
