// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace torven::testing {

// A pseudo-terminal pair: the test plays the TNC on the master, the reception opens the slave.
class PseudoTerminal
{
public:
    static constexpr int kPatienceMs = 60000;

    PseudoTerminal()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        m_name = QString::fromLocal8Bit(name);
        // Written a piece at a time while the reception reads, never blocking the test.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isOpen() const { return m_master >= 0; }
    QString slaveName() const { return m_name; }

    // What the TNC sends; events go on while the terminal's buffer is full.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        QElapsedTimer patience;
        patience.start();
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done,
                                      std::min<qsizetype>(bytes.size() - done, 512));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN)
                return false;
            else if (patience.hasExpired(kPatienceMs))
                return false;
            QTest::qWait(n > 0 ? 0 : 5);
        }
        return true;
    }

    // The TNC unplugged: the slave's reads fail from now on.
    void close()
    {
        // The test's own slave descriptor would keep the terminal alive.
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
        m_master = m_slave = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};

// Points the link at the target, replacing what it pointed at: a device plugged in under a
// fixed name.
inline bool pointLink(const QString &link, const QString &target)
{
    QFile::remove(link);
    return QFile::link(target, link);
}

} // namespace torven::testing
