// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OutputBuffer.h"

#include "export/BeaconNumberTexts.h"
#include "export/CsvFormat.h"
#include "export/JsonLinesFormat.h"
#include "intake/FrameStream.h"

#include <memory>
#include <span>

#include <QByteArray>
#include <QString>

class QTemporaryFile;

namespace torven::cli {

enum class LineFormat
{
    Csv,    // the window's CSV file: a header, then a line per beacon
    Frames, // "L | HEX" per frame, LF-ended
    Json,   // a JSON object per beacon and line
};

// The line of one beacon in CSV or JSON. Copies format independently of each other, so that
// two threads can each format beacons with a copy of their own.
class BeaconLines
{
public:
    BeaconLines(LineFormat format, char decimalSeparator);

    // The longest line a beacon can give; write() needs room for it and 64 bytes past it.
    std::size_t maxLength() const { return m_maxLength; }
    // Writes the beacon's line at `to`; returns its end.
    char *write(char *to, const StreamBeacon &beacon)
    {
        if (m_format == LineFormat::Csv)
            return csv::writeLine(to, beacon.rxTime, beacon.payload, m_numbers);
        return m_json.writeLine(to, beacon.record, beacon.rxTime, beacon.payload);
    }

private:
    LineFormat m_format;
    std::size_t m_maxLength;
    BeaconNumberTexts m_numbers;
    jsonlines::Formatter m_json;
};

// Writes what a FrameStream hands on as lines of one format, each the moment its frame is read.
// The same writer serves logs read from files and frames arriving live: give it one frame at a
// time through the FrameSink hooks, and set flushEachLine on the buffer to have every line leave
// at once.
class LineWriter : public FrameSink
{
public:
    // `decimalSeparator` applies to CSV numbers; JSON always uses ".".
    LineWriter(LineFormat format, OutputBuffer &out, char decimalSeparator = '.');
    ~LineWriter() override;

    // What comes before the first line: the CSV header.
    bool begin();
    // Writes out what is held.
    bool finish();

    // Why the writer stopped the stream: a refused write, or a long frame that could not be held.
    QString problem() const;

    bool frame(std::span<const std::uint8_t> bytes) override;
    bool framePiece(const FramePiece &piece) override;
    void framePiecesDropped() override;
    bool beacon(const StreamBeacon &beacon) override;
    bool usesReceptionTimes() const override { return m_format != LineFormat::Frames; }

    // For formatting beacon lines elsewhere (CSV and JSON).
    const BeaconLines &beaconLines() const { return m_lines; }
    // Writes beacon lines formatted elsewhere, back to back at `text`, their lengths in
    // `lengths`: the same writes as the beacons' calls would make (the buffer must not flush
    // each line). `written` tells the lines
    // that went into the buffer; false when one could not (a refused write), `written` then
    // the line whose call would have failed.
    bool formattedLines(const char *text, std::span<const std::uint16_t> lengths,
                        std::size_t &written);

private:
    bool frameLine(std::uint64_t length, std::span<const std::uint8_t> bytes);
    // "<length> | ", the head of a frame line.
    bool appendHead(std::uint64_t length);
    bool hexOut(std::span<const std::uint8_t> bytes);
    bool writeHeldFrame(std::uint64_t length);

    LineFormat m_format;
    OutputBuffer &m_out;
    BeaconLines m_lines;
    // A frame too long to hold in memory waits here until its length is known (--frames only).
    std::unique_ptr<QTemporaryFile> m_held;
    QString m_heldProblem;
};

} // namespace torven::cli
