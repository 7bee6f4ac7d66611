// SPDX-License-Identifier: GPL-3.0-or-later

#include "LimitsDialog.h"

#include "decode/BeaconFormat.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace torven::ui {

namespace {
// The four columns in table order. kHeaders and limitAt must agree index by index: column 0 is red
// low, up to column 3, red high.
constexpr int kColumns = 4;
const char *const kHeaders[kColumns] = {"Red low", "Yellow low", "Yellow high", "Red high"};

// Returns a reference into the limits, so one column loop can both fill cells from a
// ParameterLimits and write parsed values back. Any column past 2 means red high.
std::optional<double> &limitAt(ParameterLimits &l, int column)
{
    switch (column) {
    case 0:
        return l.redLow;
    case 1:
        return l.yellowLow;
    case 2:
        return l.yellowHigh;
    default:
        return l.redHigh;
    }
}

// An absent limit shows as an empty cell. A present one uses up to 15 significant digits in the
// shortest form: 0.1 shows as "0.1", and 1e20 in exponent form.
QString limitText(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 15) : QString();
}

// An empty or blank cell is valid and means no limit: it gives an empty value with ok true. Text
// is tried in the C locale first, so "1.5" is always read, then in the user's locale, so "1,5"
// works where a comma is the decimal sign. A parsed infinity or NaN counts as not a number.
std::optional<double> readNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t.isEmpty())
        return std::nullopt;
    double v = QLocale::c().toDouble(t, ok);
    if (!*ok)
        v = QLocale().toDouble(t, ok);
    if (*ok && !std::isfinite(v))
        *ok = false;
    return *ok ? std::optional<double>(v) : std::nullopt;
}
} // namespace

// One row per parameter and one column per limit. Every cell gets an item, even an empty one, so
// that limits() and accept() can read item(p, c) without a null check.
LimitsDialog::LimitsDialog(const LimitSet &limits, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LimitsDialog"));
    setWindowTitle(QStringLiteral("Limits"));
    setAccessibleName(QStringLiteral("Limits"));
    m_table = new QTableWidget(kParameterCount, kColumns, this);
    m_table->setObjectName(QStringLiteral("LimitsTable"));
    m_table->setAccessibleName(QStringLiteral("Limits of every parameter"));
    for (int c = 0; c < kColumns; ++c)
        m_table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kHeaders[c])));
    for (int p = 0; p < kParameterCount; ++p) {
        const ParameterInfo &info = kParameterTable[static_cast<std::size_t>(p)];
        QString caption = QString::fromLatin1(info.caption);
        // The unit is added in parentheses only when the parameter has one; an empty unit string
        // leaves the bare caption.
        if (*info.unit)
            caption += QStringLiteral(" (%1)").arg(QString::fromLatin1(info.unit));
        m_table->setVerticalHeaderItem(p, new QTableWidgetItem(caption));
        // A copy, because limitAt needs a non-const ParameterLimits.
        ParameterLimits l = limits.of(p);
        for (int c = 0; c < kColumns; ++c)
            m_table->setItem(p, c, new QTableWidgetItem(limitText(limitAt(l, c))));
    }
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LimitsProblem"));
    m_problem->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setAccessibleName(QStringLiteral("Save limits"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LimitsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LimitsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A value on a limit is inside it. Leave a cell "
                                                "empty for no limit."),
                                 this));
    layout->addWidget(m_table);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // Sized in units of the dialog's font, about 90 average characters wide and 32 lines tall, so
    // it grows with a larger font.
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 32);
}

// Rebuilds the whole set from the cells. A single unreadable cell makes the result empty rather
// than partly filled. After a successful accept, every cell reads, so the result is then never
// empty.
std::optional<LimitSet> LimitsDialog::limits() const
{
    LimitSet set;
    for (int p = 0; p < kParameterCount; ++p) {
        ParameterLimits l;
        for (int c = 0; c < kColumns; ++c) {
            bool ok = false;
            limitAt(l, c) = readNumber(m_table->item(p, c)->text(), &ok);
            if (!ok)
                return std::nullopt;
        }
        set.set(p, l);
    }
    return set;
}

// Checks the cells row by row, left to right, and stops at the first one that does not read. That
// cell is named in the problem label and made current, and the dialog stays open. For example, "x"
// under Red low gives: caption, Red low: "x" is not a number.
void LimitsDialog::accept()
{
    for (int p = 0; p < kParameterCount; ++p) {
        for (int c = 0; c < kColumns; ++c) {
            bool ok = false;
            readNumber(m_table->item(p, c)->text(), &ok);
            if (!ok) {
                m_problem->setText(QStringLiteral("%1, %2: \"%3\" is not a number.")
                                       .arg(m_table->verticalHeaderItem(p)->text(),
                                            QString::fromLatin1(kHeaders[c]),
                                            m_table->item(p, c)->text()));
                m_table->setCurrentCell(p, c);
                return;
            }
        }
    }
    // Only with every cell readable does the dialog close as accepted.
    QDialog::accept();
}

} // namespace torven::ui
