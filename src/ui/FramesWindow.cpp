// SPDX-License-Identifier: GPL-3.0-or-later

#include "FramesWindow.h"

#include "RawFrameListModel.h"

#include "base/DisplayText.h"
#include "intake/FrameSearch.h"
#include "intake/RawFrameList.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace torven::ui {

namespace {

// The action lives on the widget. With `WidgetShortcut` the key works only while that widget has
// focus; with `WindowShortcut` it works anywhere in the window.
QAction *addKey(QWidget *to, const QKeySequence &key, Qt::ShortcutContext context)
{
    auto *action = new QAction(to);
    action->setShortcut(key);
    action->setShortcutContext(context);
    to->addAction(action);
    return action;
}

} // namespace

// `Qt::Window` makes this a top-level window of its own while `owner` stays its parent.
FramesWindow::FramesWindow(RawFrameListModel &model, const RawFrameList &frames, QWidget *owner)
    : QWidget(owner, Qt::Window), m_model(model), m_frames(frames)
{
    setObjectName(QStringLiteral("FramesWindow"));
    setWindowTitle(QStringLiteral("Frames"));
    setAccessibleName(QStringLiteral("Frames"));

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("frameLines"));
    m_list->setAccessibleName(QStringLiteral("Frame list"));
    m_list->setAccessibleDescription(
        QStringLiteral("Every frame read, one line each: its length and its bytes in hex"));
    // One height for every line: the view lays out millions of them without asking each.
    m_list->setUniformItemSizes(true);
    // Extended selection lets Shift and Ctrl pick many lines at once for copying.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A fixed-width font keeps the hex bytes of successive lines in aligned columns.
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setModel(&m_model);

    auto *findLabel = new QLabel(QStringLiteral("&Find:"), this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("findText"));
    m_find->setAccessibleName(QStringLiteral("Find in frames"));
    m_find->setAccessibleDescription(QStringLiteral(
        "Hex digits or any text of the lines; Enter finds the next line holding it"));
    m_find->setClearButtonEnabled(true);
    findLabel->setBuddy(m_find);
    m_previous = new QPushButton(QStringLiteral("&Previous"), this);
    m_previous->setObjectName(QStringLiteral("findPrevious"));
    m_previous->setAccessibleName(QStringLiteral("Find previous"));
    m_next = new QPushButton(QStringLiteral("&Next"), this);
    m_next->setObjectName(QStringLiteral("findNext"));
    m_next->setAccessibleName(QStringLiteral("Find next"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setAccessibleName(QStringLiteral("Find and copy result"));
    // It quotes the find text, which is never markup.
    m_note->setTextFormat(Qt::PlainText);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("frameCount"));
    m_count->setAccessibleName(QStringLiteral("Number of frames"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *findRow = new QHBoxLayout;
    findRow->addWidget(findLabel);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(m_previous);
    findRow->addWidget(m_next);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(findRow);
    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(m_note, 1);
    noteRow->addWidget(m_count);
    layout->addLayout(noteRow);

    // The first size is measured in widths of 'M' (64 by 36), so it follows the font.
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    resize(em * 64, em * 36);

    // Copy is bound to the list alone, so Ctrl+C in the find box still copies the box's own text.
    connect(addKey(m_list, QKeySequence::Copy, Qt::WidgetShortcut), &QAction::triggered, this,
            &FramesWindow::copySelection);
    connect(addKey(this, QKeySequence::Find, Qt::WindowShortcut), &QAction::triggered, this,
            &FramesWindow::startFind);
    connect(addKey(this, QKeySequence::FindNext, Qt::WindowShortcut), &QAction::triggered, this,
            &FramesWindow::findNext);
    connect(addKey(this, QKeySequence::FindPrevious, Qt::WindowShortcut), &QAction::triggered, this,
            &FramesWindow::findPrevious);
    // Shift with either Return key (main or keypad) searches backwards, while plain Return reaches
    // `findNext` through `returnPressed`.
    connect(addKey(m_find, QKeySequence(Qt::SHIFT | Qt::Key_Return), Qt::WidgetShortcut),
            &QAction::triggered, this, &FramesWindow::findPrevious);
    connect(addKey(m_find, QKeySequence(Qt::SHIFT | Qt::Key_Enter), Qt::WidgetShortcut),
            &QAction::triggered, this, &FramesWindow::findPrevious);
    connect(m_find, &QLineEdit::returnPressed, this, &FramesWindow::findNext);
    connect(m_next, &QPushButton::clicked, this, &FramesWindow::findNext);
    connect(m_previous, &QPushButton::clicked, this, &FramesWindow::findPrevious);

    // The scroll position is checked before the new rows raise the scroll bar's maximum, and acted
    // on once they are in.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, &FramesWindow::rowsComing);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &FramesWindow::rowsCame);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &FramesWindow::showCount);
    showCount();
}

void FramesWindow::present()
{
    if (!isVisible()) {
        // The window is centred on its owner only the first time it is shown; later it opens
        // wherever it was left.
        if (!m_placed && parentWidget()) {
            // First shown over the main window, as the Info window is.
            move(parentWidget()->frameGeometry().center() - rect().center());
            m_placed = true;
        }
        showCount();
        // Opened anew it shows the newest frames, as a log viewer would.
        m_list->scrollToBottom();
    }
    show();
    raise();
    activateWindow();
}

void FramesWindow::copySelection()
{
    // Ranges, not one index per selected line: a selection of all ten million lines costs no
    // more than one of ten.
    QList<QItemSelectionRange> ranges = m_list->selectionModel()->selection();
    // The selection keeps its ranges in the order they were chosen. Sorting by their top rows
    // makes the copied text run in list order.
    std::sort(ranges.begin(), ranges.end(),
              [](const QItemSelectionRange &a, const QItemSelectionRange &b) {
                  return a.top() < b.top();
              });
    QByteArray text;
    qsizetype lines = 0;
    qsizetype selected = 0;
    for (const QItemSelectionRange &range : std::as_const(ranges)) {
        // Every selected row is counted, even past the copy limit, so the note can give both
        // numbers.
        selected += range.height();
        // Copying stops at `kMaxCopiedLines` lines in total, across all ranges together.
        for (int row = range.top(); row <= range.bottom() && lines < kMaxCopiedLines; ++row) {
            text += m_frames.line(row);
            text += '\n';
            ++lines;
        }
    }
    // With nothing selected, neither the clipboard nor the note is touched.
    if (lines == 0)
        return;
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    // For example, 3 selected lines within the limit give "3 lines copied". A selection bigger
    // than the limit reports how many of them were copied.
    if (lines < selected)
        m_note->setText(QStringLiteral("the first %1 of %2 selected lines copied")
                            .arg(displaytext::count(lines), displaytext::count(selected)));
    else
        m_note->setText(lines == 1
                            ? QStringLiteral("1 line copied")
                            : QStringLiteral("%1 lines copied").arg(displaytext::count(lines)));
}

void FramesWindow::startFind()
{
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
}

void FramesWindow::findNext()
{
    find(true);
}

void FramesWindow::findPrevious()
{
    find(false);
}

void FramesWindow::find(bool forward)
{
    // When the find text yields nothing to search for, focus goes to the find box instead.
    const QByteArray needle = framesearch::needle(m_find->text());
    if (needle.isEmpty()) {
        startFind();
        return;
    }
    const QModelIndex current = m_list->currentIndex();
    // The busy cursor is restored before either outcome is reported, so a failed search cannot
    // leave it in place.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // The search starts from the current line, or from -1 when no line is current.
    const qsizetype row = framesearch::find(
        m_frames, m_model.rowCount(), needle, current.isValid() ? current.row() : -1,
        forward ? framesearch::Direction::Forward : framesearch::Direction::Backward);
    QGuiApplication::restoreOverrideCursor();
    // When nothing is found, the current line and the scroll position stay as they were.
    if (row < 0) {
        m_note->setText(QStringLiteral("\"%1\" not found").arg(m_find->text()));
        return;
    }
    // The model takes an `int` row, so the `qsizetype` found is narrowed here.
    const QModelIndex at = m_model.index(static_cast<int>(row));
    m_list->setCurrentIndex(at);
    m_list->scrollTo(at, QAbstractItemView::PositionAtCenter);
    m_note->setText(QStringLiteral("line %1 of %2")
                        .arg(displaytext::count(row + 1), displaytext::count(m_model.rowCount())));
}

void FramesWindow::rowsComing()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // A list too short to scroll has a maximum of 0, so it counts as standing at the end.
    m_atEnd = bar->value() >= bar->maximum();
}

void FramesWindow::rowsCame()
{
    // Standing at the end it follows the newest frames; anywhere else it stays where it was put.
    if (m_atEnd && isVisible())
        m_list->scrollToBottom();
    showCount();
}

void FramesWindow::showCount()
{
    const int rows = m_model.rowCount();
    // The singular is used for exactly one frame; every other count, 0 included, is plural.
    m_count->setText(rows == 1 ? QStringLiteral("1 frame")
                               : QStringLiteral("%1 frames").arg(displaytext::count(rows)));
}

} // namespace torven::ui
