// SPDX-License-Identifier: GPL-3.0-or-later

#include "decode/FrameBuffer.h"

#include <array>
#include <vector>

#include <QTest>

using namespace torven;

// Loading a frame of length L writes slots 1..min(L-1, 512) and a 0 into slot L (when it
// exists); every other slot keeps what the frame before left.
class TestFrameBuffer : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
};

void TestFrameBuffer::load_data()
{
    QTest::addColumn<int>("length");
    for (int length : {0, 1, 2, 59, 511, 512, 513, 600})
        QTest::addRow("L = %d", length) << length;
}

void TestFrameBuffer::load()
{
    QFETCH(int, length);

    // Earlier frames left 0xAA everywhere.
    FrameBuffer fb;
    const std::vector<std::uint8_t> earlier(700, 0xAA);
    fb.load(earlier.data(), earlier.size());

    // Byte k of the frame is 1..100: never 0xAA and never 0, so every slot tells what wrote it.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k)
        frame[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k % 100 + 1);
    fb.load(frame.data(), frame.size());

    for (int slot = 1; slot <= FrameBuffer::kSlots; ++slot) {
        double expected = 0xAA;
        if (slot < length)
            expected = frame[static_cast<std::size_t>(slot)];
        else if (slot == length)
            expected = 0;
        if (fb.slot(slot) != expected)
            QFAIL(qPrintable(QStringLiteral("slot %1 holds %2, expected %3")
                                 .arg(slot)
                                 .arg(fb.slot(slot))
                                 .arg(expected)));
    }
}

QTEST_GUILESS_MAIN(TestFrameBuffer)
#include "tst_framebuffer.moc"
