// SPDX-License-Identifier: GPL-3.0-or-later

#include "StatusLine.h"

#include "Controls.h"
#include "UiLook.h"

#include "base/DisplayText.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTimer>

namespace torven::ui {

namespace {

constexpr QRect kStatusRect{48, 472, 457, 19};
// A line edit keeps this much free on either side of its text, and a pixel for the cursor.
constexpr int kLineEditMargins = 2 * 2 + 1;
const QString kEllipsis = QStringLiteral("\u2026");

// The path with `drop` of its folders taken out of the middle, the file name and the first part
// always kept: "/home/op/…/2024/pass1.kss".
QString withoutMiddle(const QStringList &parts, qsizetype drop)
{
    const qsizetype keep = parts.size() - drop;
    const qsizetype tail = std::max<qsizetype>(1, (keep + 1) / 2);
    const qsizetype head = keep - tail;
    return QStringList(parts.mid(0, head)).join(u'/') + u'/' + kEllipsis + u'/' +
           QStringList(parts.mid(parts.size() - tail)).join(u'/');
}

} // namespace

StatusLine::StatusLine(QWidget *client, QObject *parent) : QObject(parent)
{
    m_box = addReadOnlyBox(client, QStringLiteral("Text4"), kStatusRect, false);
    m_box->setAccessibleName(QStringLiteral("Status line"));
    m_box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextColor(m_box, colors::kCaptionGrey);
    m_box->installEventFilter(this);
    m_messageTime = new QTimer(this);
    m_messageTime->setSingleShot(true);
    // Never early: a message gets its whole time.
    m_messageTime->setTimerType(Qt::PreciseTimer);
    m_messageTime->setInterval(kMessageMs);
    connect(m_messageTime, &QTimer::timeout, this, &StatusLine::messageTimeUp);
}

QString StatusLine::text() const
{
    return displaytext::escaped(m_message);
}

void StatusLine::show(const QString &message, const QString &path)
{
    // Its time starts now, also when the same message shows already.
    m_messageTime->start();
    display(message, path);
}

void StatusLine::setStandingText(const QString &text, const QString &path)
{
    m_standing = text;
    m_standingPath = path;
    if (!m_messageTime->isActive())
        display(text, path);
}

void StatusLine::showStandingText(const QString &text, const QString &path)
{
    m_messageTime->stop();
    setStandingText(text, path);
}

void StatusLine::clearStandingText()
{
    m_standing.clear();
    m_standingPath.clear();
}

void StatusLine::messageTimeUp()
{
    if (!m_standing.isEmpty())
        display(m_standing, m_standingPath);
}

void StatusLine::display(const QString &message, const QString &path)
{
    m_message = message;
    m_path = path;
    render();
}

QString StatusLine::fitted(const QString &message, const QString &path, const QFontMetrics &metrics,
                           int width)
{
    QString whole = displaytext::escaped(message);
    const auto fits = [&](const QString &text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(whole))
        return whole;

    const qsizetype at = path.isEmpty() ? -1 : message.indexOf(path);
    if (at >= 0) {
        const QString before = displaytext::escaped(message.left(at));
        const QString after = displaytext::escaped(message.mid(at + path.size()));
        const QStringList parts = displaytext::escaped(path).split(u'/');
        // Folders out of the middle, one more each time, as long as two parts stay.
        for (qsizetype drop = 1; drop <= parts.size() - 2; ++drop) {
            QString text = before + withoutMiddle(parts, drop) + after;
            if (fits(text))
                return text;
        }
        // A file name too long on its own loses its middle too.
        const int room = width - metrics.horizontalAdvance(before + after);
        if (room > metrics.horizontalAdvance(kEllipsis) * 8) {
            QString text = before +
                           metrics.elidedText(displaytext::escaped(path), Qt::ElideMiddle, room) +
                           after;
            if (fits(text))
                return text;
        }
    }
    // Whatever else is too long gives up its start: the end, where the outcome stands, shows.
    return metrics.elidedText(whole, Qt::ElideLeft, width);
}

bool StatusLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        render();
    return QObject::eventFilter(watched, event);
}

void StatusLine::render()
{
    const int width = m_box->width() - kLineEditMargins;
    setBoxText(m_box, fitted(m_message, m_path, m_box->fontMetrics(), width));
    m_box->setToolTip(text());
    // The line may show the message shortened; a screen reader gets it whole.
    m_box->setAccessibleDescription(text());
}

} // namespace torven::ui
