// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

#include <QString>

class QIODevice;

namespace torven {

struct WriteOutcome
{
    bool ok = false;
    QString reason; // why the file could not be written; empty on success
};

// Writes a file whole or not at all: the content goes into a temporary file beside the target,
// which replaces the old file only once every byte was written and flushed. A full disk, a failed
// write or a crash leaves the old file as it was.
class AtomicFileWriter
{
public:
    // Puts the file's content into the device; false when a write was refused.
    using Content = std::function<bool(QIODevice &out)>;
    // Places a device of its own between the content and the temporary file, opened for writing
    // and passing what it accepts on to `file`; a test uses it to make a write fail midway.
    using DeviceFilter = std::function<std::unique_ptr<QIODevice>(QIODevice &file)>;

    AtomicFileWriter() = default;
    explicit AtomicFileWriter(DeviceFilter filter) : m_filter(std::move(filter)) {}

    WriteOutcome write(const QString &path, const Content &content) const;

private:
    DeviceFilter m_filter;
};

} // namespace torven
