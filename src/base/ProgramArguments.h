// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace torven::programargs {

// The conventions every program of the project keeps on its command line: --help and --version
// print and exit 0; a usage error prints one line and "Try '<program> --help'." on standard error
// and exits 2; names are kept as the bytes given.

inline constexpr int kExitUsage = 2;

// The arguments after the program name as text. Bytes that are not UTF-8 (a file name in
// another encoding) are kept as the code points U+DC80..U+DCFF, so nativeBytes() gives back
// exactly what was typed.
QStringList fromArgv(int argc, const char *const *argv);

// An argument as the bytes the system knows it by: what to open a file by.
QByteArray nativeBytes(const QString &argument);

// True when the argument is plain UTF-8, so that Qt's file functions find the same file.
bool isPlainText(const QString &argument);

// A text for a one-line message: kept bytes shown as \xHH, control characters escaped, so a
// name can neither break the line nor drive the terminal.
QString shown(const QString &text);

// Prints "<program>: <message>" on standard error, the message shown() so that a name in it can
// neither break the line nor drive the terminal.
void printError(const QString &program, const QString &message);

// The error line of printError() and the hint to --help, each ended by a newline.
QString usageErrorText(const QString &program, const QString &message);

// Prints usageErrorText() on standard error; returns 2.
int usageError(const QString &program, const QString &message);

// The message of QCommandLineParser's refusal in the program's own words: no capital at the
// start, no full stop at the end ("unknown option 'x'").
QString parserError(const QCommandLineParser &parser);

} // namespace torven::programargs
