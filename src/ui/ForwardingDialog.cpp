// SPDX-License-Identifier: GPL-3.0-or-later

#include "ForwardingDialog.h"

#include "base/DisplayText.h"
#include "forward/Forwarder.h"
#include "forward/SidsRequest.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace torven::ui {

namespace {

// This is the shortest gap between two redraws triggered by forwarder changes.
constexpr int kRefreshMs = 500;

// Cells are selectable but never editable, since `ItemIsEditable` is not set. The tool tip carries
// the whole text where a column elides it.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

} // namespace

ForwardingDialog::ForwardingDialog(forward::Forwarder &forwarder, forward::Outbox &outbox,
                                   QWidget *parent)
    : QDialog(parent), m_forwarder(forwarder), m_outbox(outbox)
{
    setObjectName(QStringLiteral("ForwardingDialog"));
    setWindowTitle(QStringLiteral("Forwarding"));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    // The six columns follow the order in which `refresh` fills indices 0 to 5.
    m_servers = new QTableWidget(0, 6, this);
    m_servers->setObjectName(QStringLiteral("servers"));
    m_servers->setHorizontalHeaderLabels({QStringLiteral("Server"), QStringLiteral("Last answer"),
                                          QStringLiteral("Forwarded"), QStringLiteral("Waiting"),
                                          QStringLiteral("Rejected"), QStringLiteral("Next try")});
    m_servers->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 1, the last answer, takes the spare width; the other columns fit their contents.
    m_servers->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_servers->verticalHeader()->hide();
    m_servers->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only one server is chosen at a time, because the lower table lists the rejected frames of a
    // single server.
    m_servers->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is at least 90 widths of 'x' wide, so it scales with the font.
    m_servers->setMinimumWidth(m_servers->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 90);

    m_rejected = new QTableWidget(0, 3, this);
    m_rejected->setObjectName(QStringLiteral("rejected"));
    m_rejected->setHorizontalHeaderLabels({QStringLiteral("Received (UTC)"),
                                           QStringLiteral("The server's reply"),
                                           QStringLiteral("Frame")});
    m_rejected->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The frame column takes the spare width, and its long hex text is elided there.
    m_rejected->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_rejected->verticalHeader()->hide();
    m_rejected->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_retry = new QPushButton(QStringLiteral("&Retry"), this);
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->setToolTip(
        QStringLiteral("Send the rejected frames chosen (all when none is chosen) again"));
    m_drop = new QPushButton(QStringLiteral("&Drop"), this);
    m_drop->setObjectName(QStringLiteral("drop"));
    m_drop->setToolTip(
        QStringLiteral("Forget the rejected frames chosen (all when none is chosen)"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_retry, QDialogButtonBox::ActionRole);
    buttons->addButton(m_drop, QDialogButtonBox::ActionRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_servers);
    layout->addWidget(new QLabel(QStringLiteral("Rejected by the server chosen:"), this));
    layout->addWidget(m_rejected, 1);
    layout->addWidget(buttons);

    // The Close button reports the rejected role, so it closes the dialog through `reject`.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_retry, &QPushButton::clicked, this, &ForwardingDialog::retry);
    connect(m_drop, &QPushButton::clicked, this, &ForwardingDialog::drop);
    // Choosing another server reloads the rejected list for it.
    connect(m_servers, &QTableWidget::itemSelectionChanged, this, &ForwardingDialog::showRejected);
    // The counts move with every frame: shown twice a second at most.
    m_refresh = new QTimer(this);
    // The timer is single-shot and is started only when idle. A burst of changes therefore costs
    // one `refresh`, 500 ms after the first change: 20 frames arriving within half a second redraw
    // once.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &ForwardingDialog::refresh);
    connect(&m_forwarder, &forward::Forwarder::changed, this, [this] {
        if (!m_refresh->isActive())
            m_refresh->start();
    });
    // `refresh` fills the tables first. Selecting row 0 afterwards changes the selection, which
    // makes `showRejected` list that server's frames.
    refresh();
    if (m_servers->rowCount() > 0)
        m_servers->selectRow(0);
}

void ForwardingDialog::refresh()
{
    // With no servers, the summary gives the station's reason for being off instead of the counts.
    const QList<forward::Forwarder::ServerStatus> servers = m_forwarder.servers();
    m_summary->setText(
        servers.isEmpty()
            ? QStringLiteral("Forwarding is off: %1.").arg(m_forwarder.station().whyOff())
            : m_forwarder.statusText());
    // The chosen URL is read before the rows are refilled, so the same server is chosen again by
    // its URL, wherever its row now falls.
    const QString chosen = chosenServer();
    // Rows beyond the new server count are removed, and the rest are overwritten below.
    m_servers->setRowCount(int(servers.size()));
    for (int row = 0; row < servers.size(); ++row) {
        const auto &s = servers.at(row);
        m_servers->setItem(row, 0, cell(s.url));
        m_servers->setItem(row, 1, cell(s.lastAnswer));
        m_servers->setItem(row, 2, cell(displaytext::count(s.forwarded)));
        m_servers->setItem(row, 3, cell(displaytext::count(s.waiting)));
        m_servers->setItem(row, 4, cell(displaytext::count(s.rejected)));
        // A server with no pending wait (0 seconds or less) shows an empty "Next try" cell.
        m_servers->setItem(row, 5,
                           cell(s.retryInSeconds > 0
                                    ? QStringLiteral("in %1 s").arg(s.retryInSeconds)
                                    : QString()));
        // The row is chosen again by its URL, not its position, so the choice survives reordering.
        if (s.url == chosen)
            m_servers->selectRow(row);
    }
    // The rejected list is read again only when its count changed, so a choice in it stays.
    const int shown = m_rejected->rowCount();
    // For example, with 3 rejected frames listed and the listed server now reporting 4, the list
    // is read again. A server that has vanished from the list causes no reload.
    for (const auto &s : servers) {
        if (s.url == m_rejectedOf && s.rejected != shown)
            showRejected();
    }
}

QString ForwardingDialog::chosenServer() const
{
    const QList<QTableWidgetItem *> items = m_servers->selectedItems();
    // The URL is taken from column 0 of the row of the first selected cell, and is empty when
    // nothing is selected.
    return items.isEmpty() ? QString() : m_servers->item(items.first()->row(), 0)->text();
}

void ForwardingDialog::showRejected()
{
    // With no server chosen the list is emptied, and Retry and Drop are disabled.
    m_rejectedOf = chosenServer();
    const QList<forward::OutboxFrame> frames =
        m_rejectedOf.isEmpty() ? QList<forward::OutboxFrame>{} : m_outbox.rejected(m_rejectedOf);
    m_rejected->setRowCount(int(frames.size()));
    for (int row = 0; row < frames.size(); ++row) {
        const forward::OutboxFrame &f = frames.at(row);
        // The frame's body is read as Latin-1 URL query fields, and only its "frame" field is
        // shown.
        const QUrlQuery fields(QString::fromLatin1(f.body));
        auto *time = cell(forward::sids::timestamp(f.receivedMs));
        // The frame's id rides in column 0's user data, where `chosenFrames` reads it back.
        time->setData(Qt::UserRole, f.id);
        m_rejected->setItem(row, 0, time);
        m_rejected->setItem(row, 1, cell(f.reply));
        // The frame last: hundreds of hex digits, elided, the whole in its tool tip.
        m_rejected->setItem(row, 2, cell(fields.queryItemValue(QStringLiteral("frame"))));
    }
    m_retry->setEnabled(!frames.isEmpty());
    m_drop->setEnabled(!frames.isEmpty());
}

QList<qint64> ForwardingDialog::chosenFrames() const
{
    QList<qint64> ids;
    // A selected row yields one item per column, so only column 0 is counted, which gives one id
    // per row.
    for (const QTableWidgetItem *item : m_rejected->selectedItems()) {
        if (item->column() == 0)
            ids << item->data(Qt::UserRole).toLongLong();
    }
    // When no rejected frame is selected this is empty, and it is passed to the forwarder as it
    // is.
    return ids;
}

void ForwardingDialog::retry()
{
    // Without a listed server there is nothing to act on.
    if (m_rejectedOf.isEmpty())
        return;
    m_forwarder.retryRejected(m_rejectedOf, chosenFrames());
    // The list is reloaded before `refresh`, so the counts compared there already match what is
    // shown.
    showRejected();
    refresh();
}

void ForwardingDialog::drop()
{
    if (m_rejectedOf.isEmpty())
        return;
    m_forwarder.dropRejected(m_rejectedOf, chosenFrames());
    showRejected();
    refresh();
}

} // namespace torven::ui
