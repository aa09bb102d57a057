#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: product name and version, the site link and "Close".
class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    void ClosebtnClick();
    void Label3Click();

    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Closebtn = nullptr;
};

// Opens the product site with the desktop's default handler.
void OpenSiteUrl();
// Opens "postwarden.hlp", else "postwarden.pdf", beside the executable.
void OpenHelp();
