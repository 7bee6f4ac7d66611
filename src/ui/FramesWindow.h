// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace torven {
class RawFrameList;
}

namespace torven::ui {

class RawFrameListModel;

// File > Frames…: every frame read or received, one "L | HEX" line each, as the raw frame list
// holds them. The list is a view of the window's own frame model, so ten million frames cost no
// copy and no row objects, and it grows with each log read and each delivery received; standing
// at the end, it stays there. Selected lines copy (Ctrl+C) as text; Ctrl+F finds a text, Enter
// and F3 the next line holding it, Shift with either the one before.
class FramesWindow : public QWidget
{
    Q_OBJECT

public:
    // Lines copied at a time at most: more would fill the clipboard with hundreds of megabytes.
    static constexpr qsizetype kMaxCopiedLines = 100'000;

    FramesWindow(RawFrameListModel &model, const RawFrameList &frames, QWidget *owner);

    QListView *list() const { return m_list; }
    QLineEdit *findBox() const { return m_find; }
    // What the last copy or find did.
    QLabel *note() const { return m_note; }
    // How many frames there are.
    QLabel *countLabel() const { return m_count; }

    // Shown, in front, with the keyboard.
    void present();
    // The selected lines in list order, each ending in a line end, onto the clipboard.
    void copySelection();
    void findNext();
    void findPrevious();
    void startFind();

private:
    void find(bool forward);
    void rowsComing();
    void rowsCame();
    void showCount();

    RawFrameListModel &m_model;
    const RawFrameList &m_frames;
    QListView *m_list = nullptr;
    QLineEdit *m_find = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_count = nullptr;
    bool m_atEnd = true;
    bool m_placed = false;
};

} // namespace torven::ui
