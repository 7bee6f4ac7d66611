// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class QFontMetrics;
class QLineEdit;
class QTimer;
class QWidget;

namespace torven::ui {

// The status line (Text4): a standing text and the commands' messages, one shown at a time.
//
// A command's message replaces whatever shows and shows for kMessageMs at least, however often
// it or another message was shown before; the standing text (live reception's state and counts)
// shows again after that, and in the meantime its changes wait. Without a standing text a message
// stays until the next one.
//
// Every message shows its end, where a failure says what went wrong: a message too wide for the
// box first loses folders from the middle of its path ("/home/op/…/2024/pass1.kss could not be
// opened: Permission denied"), and only then anything else, from the start. The whole message is
// the box's tooltip. Control characters are shown escaped, so a file name cannot break the line.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMessageMs = 5000;

    explicit StatusLine(QWidget *client, QObject *parent = nullptr);

    QLineEdit *box() const { return m_box; }
    // What shows, whole and escaped, as the tooltip holds it.
    QString text() const;
    // A command's message. `path`, when given, is the part of `message` that may be shortened in
    // its middle.
    void show(const QString &message, const QString &path = {});
    // The standing text: shown now unless a message's time is running, else when it ends.
    void setStandingText(const QString &text, const QString &path = {});
    // The same shown at once, ending the message that shows (a change of reception's state).
    void showStandingText(const QString &text, const QString &path = {});
    // No standing text: the message shown last stays.
    void clearStandingText();

    // The text that fits `width` pixels in `metrics`, shortened as told above.
    static QString fitted(const QString &message, const QString &path, const QFontMetrics &metrics,
                          int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void display(const QString &message, const QString &path);
    void messageTimeUp();
    void render();

    QLineEdit *m_box = nullptr;
    QTimer *m_messageTime = nullptr; // runs while a message has its time
    QString m_message;               // what shows
    QString m_path;
    QString m_standing;
    QString m_standingPath;
};

} // namespace torven::ui
