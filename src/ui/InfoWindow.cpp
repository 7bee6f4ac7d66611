// SPDX-License-Identifier: GPL-3.0-or-later

#include "InfoWindow.h"

#include "Controls.h"
#include "FrameBox.h"
#include "UiLook.h"

#include <torven/version.h>

#include <QLabel>
#include <QPixmap>

namespace torven::ui {

namespace {
// The window's fixed size; every label and picture below is placed at absolute coordinates inside
// it.
constexpr QSize kClientSize{590, 321};

// Every text label here goes through this, so each one gets the window's white background instead
// of the default.
QLabel *infoLabel(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    QLabel *label = addLabel(parent, QString::fromLatin1(name), geometry, text);
    setBackground(label, colors::kWhite);
    return label;
}

// Underlined and in the link colour, so the homepage and e-mail labels look like links; nothing
// here makes them clickable.
void underline(QLabel *label)
{
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    setTextColor(label, colors::kLink);
}
} // namespace

// The version and release date are narrow char strings, hence QLatin1String. The four spaces set
// the date apart from the version on the one centred line.
QString InfoWindow::versionLine()
{
    return QStringLiteral("Version %1    (%2)")
        .arg(QLatin1String(kVersion), QLatin1String(kReleaseDate));
}

QString InfoWindow::disclaimer()
{
    return QStringLiteral(
        "THIS PROGRAM IS PROVIDED AS IT IS, WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, "
        "INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR "
        "PURPOSE AND NON-INFRINGEMENT. THE DECODED VALUES ARE NOT CHECKED AGAINST ANY OTHER "
        "SOURCE AND MAY BE WRONG. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR "
        "ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR "
        "OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE PROGRAM OR ITS USE.");
}

InfoWindow::InfoWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // CustomizeWindowHint with only the title and close hints leaves a title bar and a close
    // button, with no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Modeless, so the main window stays usable while Info is open.
    setModal(false);
    setFixedSize(kClientSize);
    setFont(windowFont());
    setBackground(this, colors::kWhite);
    setWindowIcon(QIcon(QStringLiteral(":/torven/icon.png")));

    QLabel *title = infoLabel(this, "Label1", {8, 8, 257, 25}, QString::fromLatin1(kProductTitle));
    title->setFont(titleFont());
    infoLabel(this, "Label3", {8, 40, 217, 17},
              QStringLiteral("Copyright \u00A9 2019 The TORVEN-1"));
    infoLabel(this, "Label10", {8, 56, 217, 17}, QStringLiteral("ground software team"));
    QLabel *callSign = infoLabel(this, "Label8", {8, 72, 49, 17}, QStringLiteral("QX9ZZ"));
    callSign->setFont(windowBoldFont());
    setTextColor(callSign, colors::kBlack);

    // The version label's geometry is relative to this framed box, not to the window.
    auto *versionFrame = new FrameBox(this);
    versionFrame->setObjectName(QStringLiteral("Frame1"));
    versionFrame->setGeometry(8, 96, 225, 41);
    setBackground(versionFrame, colors::kWhite);
    QLabel *version = infoLabel(versionFrame, "Label2", {8, 16, 209, 17}, versionLine());
    version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    infoLabel(this, "Label6", {8, 152, 57, 17}, QStringLiteral("Homepage:"));
    underline(infoLabel(this, "Label4", {72, 152, 121, 17}, QStringLiteral("torven1.example.org")));
    infoLabel(this, "Label7", {8, 168, 41, 17}, QStringLiteral("e-mail:"));
    underline(infoLabel(this, "Label5", {72, 168, 121, 17}, QStringLiteral("qx9zz@example.org")));

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    // The picture fills the right-hand part, beside the title, contact lines and version box on
    // the left.
    picture->setGeometry(272, 8, 312, 220);
    picture->setPixmap(QPixmap(QStringLiteral(":/torven/about.png")));
    setBackground(picture, colors::kWhite);

    // The disclaimer wraps inside a fixed 569 by 81 box, so its font size decides whether it all
    // fits.
    QLabel *text = infoLabel(this, "Label11", {8, 232, 569, 81}, disclaimer());
    text->setWordWrap(true);
    QFont small(
        sansFamily()); // the disclaimer's face is Arial, whose metrics Liberation Sans shares
    // A pixel size rather than a point size, so the text takes the same room in the fixed box
    // whatever the screen's scaling. Full hinting keeps the small glyphs crisp.
    small.setPixelSize(11);
    small.setHintingPreference(QFont::PreferFullHinting);
    text->setFont(small);
    setTextColor(text, colors::kCaptionGrey);
}

} // namespace torven::ui
