// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QWidget>

namespace torven::ui {

// Picture2: a hidden canvas holding a persistent image in pixels, as large as the client area,
// that the screenshot export copies the window into.
class ScreenshotCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenshotCanvas(QWidget *client);

    // Start-up: hidden, with an image of its own.
    void prepare();
    // Over the whole client area; the image follows the size and keeps what it holds.
    void cover(const QSize &clientSize);

    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitImage();

    QImage m_image;
};

} // namespace torven::ui
