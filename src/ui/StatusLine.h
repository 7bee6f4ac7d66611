// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

class QFontMetrics;
class QLineEdit;
class QWidget;

namespace torven::ui {

// The status line (Text4): one message at a time, each replacing the last.
//
// Every message shows its end, where a failure says what went wrong: a message too wide for the
// box first loses folders from the middle of its path ("/home/op/…/2024/pass1.kss could not be
// opened: Permission denied"), and only then anything else, from the start. The whole message is
// the box's tooltip. Control characters are shown escaped, so a file name cannot break the line.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    explicit StatusLine(QWidget *client, QObject *parent = nullptr);

    QLineEdit *box() const { return m_box; }
    // The whole message, escaped, as the tooltip holds it.
    QString text() const;
    // `path`, when given, is the part of `message` that may be shortened in its middle.
    void show(const QString &message, const QString &path = {});

    // The text that fits `width` pixels in `metrics`, shortened as told above.
    static QString fitted(const QString &message, const QString &path, const QFontMetrics &metrics,
                          int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    QLineEdit *m_box = nullptr;
    QString m_message;
    QString m_path;
};

} // namespace torven::ui
