// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace torven {

// Where the exports land. Pure text functions on the paths; nothing here touches the disk except
// isInputPath, which asks whether two names are the same file.

// The CSV file or TLM report beside the log: the log's file name cut at its first "." followed by
// `extension` (".csv", ".tlm"). A "." in a folder name never counts, nor do the dots a hidden
// file's name starts with; a file name without another "." gets the extension appended.
// pass1.kss and pass1.a.kss both give pass1.csv, .pass1.kss gives .pass1.csv. Empty for an empty
// log path.
QString exportPath(const QString &logPath, const QString &extension);

// The screenshot's BMP: imageDirectory used as a plain prefix (no separator added), followed by
// the log's file name in which every "kss" (case-sensitive) becomes "bmp"; ".bmp" is appended when
// the name does not end in it. kss_pass1.kss gives bmp_pass1.bmp; pass1.KSS gives pass1.KSS.bmp.
QString screenshotPath(const QString &imageDirectory, const QString &logPath);

// The PNG the converter writes from a BMP: the same name with the extension png.
QString pngPath(const QString &bmpPath);

// Which file a name or an open descriptor leads to: its device and inode, links followed.
// Nothing when there is no such file.
struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> fileIdentity(const QByteArray &nativePath);
std::optional<FileIdentity> fileIdentity(int fd);

// True when `target` is one of `inputs`: the same file (device and inode, so also through a
// relative path, "..", a symbolic or a hard link), or, for an input that no longer exists, the
// same absolute path.
bool isInputPath(const QString &target, const QStringList &inputs);

} // namespace torven
