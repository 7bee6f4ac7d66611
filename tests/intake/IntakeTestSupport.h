// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TestFiles.h"
#include "intake/KissLogReader.h"
#include "intake/LogSession.h"

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <QTemporaryDir>

namespace torven::testing {

// "C0 00 41" -> bytes; blanks are ignored.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

inline QStringList rawLines(const LogSession &session)
{
    QStringList lines;
    for (qsizetype i = 0; i < session.rawFrames.count(); ++i)
        lines << QString::fromLatin1(session.rawFrames.line(i));
    return lines;
}

inline QList<QByteArray> rawFrames(const LogSession &session)
{
    QList<QByteArray> frames;
    for (qsizetype i = 0; i < session.rawFrames.count(); ++i)
        frames << session.rawFrames.frameBytes(i);
    return frames;
}

// A log that hands out its bytes a few at a time and, if asked, fails at a given offset:
// read boundaries fall everywhere, and a read error can strike mid-frame.
class ScriptedDevice : public QIODevice
{
public:
    explicit ScriptedDevice(QByteArray bytes, qint64 failAt = -1, int maxStep = 0)
        : m_bytes(std::move(bytes)), m_failAt(failAt), m_maxStep(maxStep)
    {}

    bool isSequential() const override { return true; }
    qint64 delivered() const { return m_at; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_failAt >= 0 && m_at >= m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_at);
        if (m_failAt >= 0)
            n = std::min(n, m_failAt - m_at);
        if (m_maxStep > 0) // 1..maxStep bytes, varying from read to read
            n = std::min<qint64>(n, 1 + (m_reads++ * 7) % m_maxStep);
        std::copy_n(m_bytes.constData() + m_at, n, data);
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
    int m_maxStep;
    qint64 m_at = 0;
    qint64 m_reads = 0;
};

} // namespace torven::testing
