/*
 * Builds a fixed-width column of icon, name, version, credits and a close button, with its wording
 * taken from the localised texts. The credits line is the one part that changes later: its label
 * is kept so that setCredits can replace the text while the panel stays open.
 */
#include "ui/AboutDialog.h"

#include "model/Localization.h"
#include "ui/AppIcon.h"
#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/ViewKit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane::ui {

QString aboutCredits(const std::string& savedDescription) {
    return QString::fromStdString(l10n::format("about.credits", savedDescription));
}

AboutDialog::AboutDialog(const QString& credits, QWidget* parent) : QDialog{parent} {
    setWindowTitle(QString::fromStdString(l10n::text("about.menu")));
    // The main window stays usable behind the panel, so a save can happen while it is open.
    setModal(false);
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(28, 24, 28, 18);
    column->setSpacing(6);

    auto* icon = new QLabel{this};
    // The size is in logical units. Passing the device pixel ratio gets a pixmap sharp enough for
    // a scaled screen.
    icon->setPixmap(appIcon().pixmap(QSize{72, 72}, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    auto* name = new QLabel{QStringLiteral("Sorvane"), this};
    QFont nameFont = scaledFont(name->font(), 1.4);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    column->addWidget(name, 0, Qt::AlignHCenter);

    auto* version =
        new QLabel{QString::fromStdString(l10n::format(
                       "about.version", QApplication::applicationVersion().toStdString())),
                   this};
    // Worked out once from the version label's palette and used again for the credits, so both
    // lines match.
    const QColor secondary = textColour(TextTone::secondary, version->palette());
    setTextColor(version, secondary);
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    m_credits = new QLabel{credits, this};
    QFont creditsFont = m_credits->font();
    creditsFont.setPixelSize(11);
    m_credits->setFont(creditsFont);
    setTextColor(m_credits, secondary);
    m_credits->setAlignment(Qt::AlignHCenter);
    m_credits->setWordWrap(true);
    column->addWidget(m_credits);
    column->addSpacing(10);

    auto* buttons = new QDialogButtonBox{this};
    QPushButton* close = buttons->addButton(QString::fromStdString(l10n::text("about.close")),
                                            QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    // Accepting closes the dialog, and also deletes it when the owner has set WA_DeleteOnClose.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons, 0, Qt::AlignHCenter);
    // With the width fixed and word wrap on, a longer credits text adds lines instead of widening
    // the panel.
    setFixedWidth(360);
}

void AboutDialog::setCredits(const QString& credits) {
    m_credits->setText(credits);
}

} // namespace sorvane::ui
