// SPDX-License-Identifier: GPL-3.0-or-later

#include "DecodeProgram.h"
#include "base/ProgramArguments.h"

#include "export/AtomicFileWriter.h"

#include <csignal>
#include <cstdlib>

#include <QCoreApplication>

namespace {

// The signal that asked the program to end (SIGINT or SIGTERM), 0 while none did.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int sig)
{
    g_interrupted = sig;
}

// Ctrl-C (or a TERM) ends the reading at the next chunk, or a write waiting for the output's
// reader, so that an unfinished output file is removed before the program ends by that signal.
void catchInterrupts()
{
    struct sigaction action
    {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a read waiting on a pipe returns at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Ends the program by the signal that interrupted it, so the caller sees Ctrl-C or TERM as such.
[[noreturn]] void endBy(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

} // namespace

int main(int argc, char *argv[])
{
    torven::reportFileSizeLimitAsWriteError();
    QCoreApplication app(argc, argv);
    torven::cli::DecodeStreams streams;
    streams.interrupted = &g_interrupted;
    streams.catchInterrupts = catchInterrupts;
    // The arguments as given: a name that is not UTF-8 keeps its bytes.
    const int status =
        torven::cli::runDecodeProgram(torven::programargs::fromArgv(argc, argv), streams);
    if (streams.endedBySignal != 0)
        endBy(streams.endedBySignal);
    return status;
}
