// SPDX-License-Identifier: GPL-3.0-or-later

#include "GoToBeaconCommand.h"

#include "Navigator.h"
#include "StatusLine.h"

#include "base/DisplayText.h"
#include "decode/BeaconLookup.h"
#include "decode/RecordStore.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace torven::ui {

namespace {

// How many characters of the typed text the error message quotes at most. Longer text is cut to
// one fewer and ends in an ellipsis, so the quote never exceeds this count: 50 escaped characters
// become the first 39 plus "…", 40 in all.
constexpr qsizetype kMaxQuotedChars = 40;

// A small dialog that stays open, showing why, until the text leads to a beacon or the user
// cancels.
class GoToDialog : public QDialog
{
public:
    // Builds the prompt, the entry, an empty problem label and OK/Cancel. The dialog holds a
    // reference to the command, so the command must outlive it.
    GoToDialog(QWidget *parent, const QString &prompt, GoToBeaconCommand &command)
        : QDialog(parent), m_command(command)
    {
        setObjectName(QStringLiteral("GoToBeaconDialog"));
        setWindowTitle(QStringLiteral("Go to beacon"));
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(prompt, this);
        label->setTextFormat(Qt::PlainText);
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("GoToBeaconText"));
        label->setBuddy(m_edit);
        m_problem = new QLabel(this);
        m_problem->setObjectName(QStringLiteral("GoToBeaconProblem"));
        m_problem->setTextFormat(Qt::PlainText); // it quotes what was typed
        m_problem->setWordWrap(true);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(label);
        layout->addWidget(m_edit);
        layout->addWidget(m_problem);
        layout->addWidget(buttons);
        // OK goes through tryAccept, not straight to accept, so the dialog closes only once goTo
        // has found a beacon; Cancel closes it at once.
        connect(buttons, &QDialogButtonBox::accepted, this, &GoToDialog::tryAccept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        m_edit->setMinimumWidth(320);
        // As large as its texts need, and no larger: a message below the entry makes it taller.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

private:
    // An empty answer from goTo means the navigator has already moved, so the dialog closes.
    // Otherwise the reason shows below the entry, and the whole text is selected so that typing
    // replaces it.
    void tryAccept()
    {
        const QString problem = m_command.goTo(m_edit->text());
        if (problem.isEmpty()) {
            accept();
            return;
        }
        m_problem->setText(problem);
        m_edit->selectAll();
        m_edit->setFocus();
    }

    GoToBeaconCommand &m_command;
    QLineEdit *m_edit = nullptr;
    QLabel *m_problem = nullptr;
};

} // namespace

// The records, navigator and status line are held by reference and must outlive the command.
GoToBeaconCommand::GoToBeaconCommand(QWidget *window, const RecordStore &records,
                                     Navigator &navigator, StatusLine &status, QObject *parent)
    : QObject(parent), m_window(window), m_records(records), m_navigator(navigator),
      m_status(status)
{}

// The upper bound is the record count at the moment of asking, so the prompt follows the current
// batch.
QString GoToBeaconCommand::prompt() const
{
    return QStringLiteral("Beacon number (1 to %1) or RX time (YYYY-MM-DD hh:mm:ss):")
        .arg(m_records.recordCount());
}

void GoToBeaconCommand::run()
{
    // With no records, no dialog opens at all; the status line says why.
    if (m_records.recordCount() < 1) {
        m_status.show(QStringLiteral("no beacon to go to"));
        return;
    }
    // The dialog lives on the stack: exec blocks until OK succeeds or the user cancels.
    GoToDialog dialog(m_window, prompt(), *this);
    dialog.exec();
}

QString GoToBeaconCommand::goTo(const QString &text)
{
    using beaconlookup::Target;
    // The day of the beacon on screen lets parseTarget complete a time of day typed alone. It is
    // taken only when the navigator's position is a real beacon (1 to count). From position 0, or
    // one past a smaller batch, day stays empty.
    const int count = m_records.recordCount();
    std::optional<beaconlookup::TimeKey> day;
    const int shown = m_navigator.position();
    if (shown >= 1 && shown <= count) {
        const ReceptionTime rx = m_records.rxTime(shown);
        day = beaconlookup::timeKey(rx.view());
    }

    const Target target = beaconlookup::parseTarget(text, day);
    switch (target.kind) {
    case Target::Kind::Number:
        // Out of range, the navigator stays where it is. For example, with 250 beacons and 300
        // typed, the message reads "There is no beacon 300: the beacons run from 1 to 250."
        if (target.number < 1 || target.number > count)
            return QStringLiteral("There is no beacon %1: the beacons run from 1 to %2.")
                .arg(target.number)
                .arg(count);
        m_navigator.moveTo(target.number);
        return QString();
    case Target::Kind::Time: {
        // Zero stands for no beacon at or after the time; otherwise the slot is a 1-based beacon
        // number the navigator can take.
        const int slot = beaconlookup::firstAtOrAfter(m_records, target.time);
        if (slot == 0)
            return QStringLiteral("No beacon was received at or after %1.")
                .arg(beaconlookup::timeText(target.time));
        m_navigator.moveTo(slot);
        return QString();
    }
    // Text that is neither a number nor a time falls out of the switch to the quoted message
    // below.
    case Target::Kind::Invalid:
        break;
    }
    // What was typed, as one short line: the dialog grows to fit its message.
    QString typed = displaytext::escaped(text.trimmed());
    if (typed.size() > kMaxQuotedChars)
        typed = typed.left(kMaxQuotedChars - 1) + QChar(0x2026);
    return QStringLiteral("\"%1\" is neither a beacon number nor an RX time.").arg(typed);
}

} // namespace torven::ui
