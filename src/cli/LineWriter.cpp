// SPDX-License-Identifier: GPL-3.0-or-later

#include "LineWriter.h"

#include "intake/HexText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include <QTemporaryFile>

namespace torven::cli {

namespace {

// Room for the head of a frame line: its length, at most 20 digits, and " | ".
constexpr std::size_t kHeadMax = 24;

char *writeHead(char *out, std::uint64_t length)
{
    char *p = std::to_chars(out, out + kHeadMax - 3, length).ptr;
    return std::copy_n(" | ", 3, p);
}

} // namespace

BeaconLines::BeaconLines(LineFormat format, char decimalSeparator)
    : m_format(format),
      m_maxLength(format == LineFormat::Csv ? csv::kMaxLineLength : jsonlines::kMaxLineLength),
      m_numbers(format == LineFormat::Csv ? decimalSeparator : '.')
{}

LineWriter::LineWriter(LineFormat format, OutputBuffer &out, char decimalSeparator)
    : m_format(format), m_out(out), m_lines(format, decimalSeparator)
{}

LineWriter::~LineWriter() = default;

bool LineWriter::begin()
{
    if (m_format != LineFormat::Csv)
        return true;
    const QByteArray header = csv::headerLine(csv::defaultCaptions());
    return m_out.append(header.constData(), static_cast<std::size_t>(header.size())) &&
           m_out.endLine();
}

bool LineWriter::finish()
{
    return m_out.flush();
}

QString LineWriter::problem() const
{
    return m_heldProblem.isEmpty() ? m_out.errorString() : m_heldProblem;
}

bool LineWriter::hexOut(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), m_out.capacity() / 2);
        char *to = m_out.room(2 * take);
        if (to == nullptr)
            return false;
        m_out.commit(hex::write(bytes.data(), take, to));
        bytes = bytes.subspan(take);
    }
    return true;
}

bool LineWriter::frameLine(std::uint64_t length, std::span<const std::uint8_t> bytes)
{
    // Short frames, nearly all of them, go into the buffer in one piece.
    if (bytes.size() <= 4096) {
        char *to = m_out.room(kHeadMax + 2 * bytes.size() + 1);
        if (to == nullptr)
            return false;
        char *p = hex::write(bytes.data(), bytes.size(), writeHead(to, length));
        *p++ = '\n';
        m_out.commit(p);
        return m_out.endLine();
    }
    return appendHead(length) && hexOut(bytes) && m_out.append("\n", 1) && m_out.endLine();
}

bool LineWriter::appendHead(std::uint64_t length)
{
    char head[kHeadMax];
    return m_out.append(head, static_cast<std::size_t>(writeHead(head, length) - head));
}

bool LineWriter::frame(std::span<const std::uint8_t> bytes)
{
    if (m_format != LineFormat::Frames)
        return true;
    return frameLine(bytes.size(), bytes);
}

bool LineWriter::framePiece(const FramePiece &piece)
{
    if (m_format != LineFormat::Frames)
        return true;
    // The line starts with the frame's length, known only at its end: the bytes wait in a
    // temporary file rather than in memory.
    if (piece.first) {
        m_held = std::make_unique<QTemporaryFile>();
        if (!m_held->open()) {
            m_heldProblem = QStringLiteral("cannot hold a long frame in a temporary file: %1")
                                .arg(m_held->errorString());
            return false;
        }
    }
    if (!m_held)
        return true;
    const auto n = static_cast<qint64>(piece.bytes.size());
    if (n > 0 && m_held->write(reinterpret_cast<const char *>(piece.bytes.data()), n) != n) {
        m_heldProblem = QStringLiteral("cannot hold a long frame in a temporary file: %1")
                            .arg(m_held->errorString());
        return false;
    }
    return !piece.last || writeHeldFrame(piece.length);
}

bool LineWriter::writeHeldFrame(std::uint64_t length)
{
    std::unique_ptr<QTemporaryFile> held = std::move(m_held);
    if (!held->flush() || !held->seek(0)) {
        m_heldProblem =
            QStringLiteral("cannot read back a long frame: %1").arg(held->errorString());
        return false;
    }
    if (!appendHead(length))
        return false;
    std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
    std::uint64_t left = length;
    while (left > 0) {
        const qint64 n =
            held->read(reinterpret_cast<char *>(chunk.data()),
                       static_cast<qint64>(std::min<std::uint64_t>(left, chunk.size())));
        if (n <= 0) {
            m_heldProblem =
                QStringLiteral("cannot read back a long frame: %1").arg(held->errorString());
            return false;
        }
        if (!hexOut(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n))))
            return false;
        left -= static_cast<std::uint64_t>(n);
    }
    return m_out.append("\n", 1) && m_out.endLine();
}

void LineWriter::framePiecesDropped()
{
    m_held.reset();
}

bool LineWriter::beacon(const StreamBeacon &beacon)
{
    switch (m_format) {
    case LineFormat::Frames:
        return true;
    case LineFormat::Csv:
    case LineFormat::Json: {
        char *to = m_out.room(m_lines.maxLength());
        if (to == nullptr)
            return false;
        m_out.commit(m_lines.write(to, beacon));
        return m_out.endLine();
    }
    }
    return true;
}

bool LineWriter::formattedLines(const char *text, std::span<const std::uint16_t> lengths,
                                std::size_t &written)
{
    // beacon() asks the buffer for room for the longest line before each line, which writes out
    // what is held when it would not fit. The lines held here count as held too: a write out
    // of lines that lie here alone goes to the device from here, one that starts in the buffer
    // is completed there. What is left is copied into the buffer, as beacon() would leave it.
    Q_ASSERT(!m_out.flushesEachLine());
    const std::size_t max = m_lines.maxLength();
    const std::size_t capacity = m_out.capacity();
    const char *from = text; // the lines from here on are not yet in the buffer
    const char *at = text;
    written = 0;
    for (const std::uint16_t length : lengths) {
        const auto pending = static_cast<std::size_t>(at - from);
        if (m_out.failed() || m_out.held() + pending + max > capacity) {
            const bool ok = m_out.held() == 0 ? m_out.writeThrough(from, pending)
                                              : m_out.append(from, pending) && m_out.flush();
            if (!ok)
                return false;
            from = at;
        }
        at += length;
        ++written;
    }
    return m_out.append(from, static_cast<std::size_t>(at - from));
}

} // namespace torven::cli
