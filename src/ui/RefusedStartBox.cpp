/*
 * Builds the whole dialog in its constructor: a warning icon beside the reason text, an optional
 * block with the refused address, and an OK button underneath. The two texts handed in are only
 * displayed, and pressing OK closes the dialog with the accepted result. Every widget is a child
 * of the dialog, so Qt deletes them with it.
 */
#include "ui/RefusedStartBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

RefusedStartBox::RefusedStartBox(const QString& reason, const QString& url, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("RefusedStartBox"));
    setWindowTitle(QStringLiteral("Postwarden"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    Reason = new QLabel(reason, this);
    Reason->setObjectName(QStringLiteral("Reason"));
    // The reason names the data file: its path is shown, never read as markup.
    Reason->setTextFormat(Qt::PlainText);
    Reason->setWordWrap(true);
    Reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Reason->setMinimumWidth(360);

    auto* text = new QVBoxLayout;
    text->addWidget(Reason);
    // With an empty address neither the caption nor the field is made, and Url stays null. Code
    // that uses Url has to test it first, as the end of this constructor does.
    if (!url.isEmpty()) {
        auto* urlLabel =
            new QLabel(QStringLiteral("The address it was given was not added:"), this);
        urlLabel->setTextFormat(Qt::PlainText);
        text->addWidget(urlLabel);
        Url = new QLineEdit(this);
        Url->setObjectName(QStringLiteral("Url"));
        // The edit holds at most 32767 characters: a longer address would
        // be shown cut, and copied cut.
        Url->setMaxLength(std::max<int>(Url->maxLength(), static_cast<int>(url.size())));
        // The text goes in after the limit is raised, because setText cuts to the limit in force:
        // for 40000 characters the limit is max(32767, 40000) = 40000.
        Url->setText(url);
        Url->setReadOnly(true);
        Url->setCursorPosition(0);
        Url->selectAll();
        text->addWidget(Url);
    }

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Focus on the selected address lets the copy shortcut work at once.
    if (Url != nullptr) {
        Url->setFocus();
    }
}
