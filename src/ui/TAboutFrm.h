#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class MappedPlacement;
class QPushButton;

// The about box: product name and version, the site link and "Close".
class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    void ClosebtnClick();
    void Label3Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Closebtn = nullptr;
    MappedPlacement* mapped = nullptr;
};

// The product's web site, a build setting; also the text of the about box's link.
QString SiteUrl();
// Opens the product site with the desktop's default handler.
void OpenSiteUrl();
// The help document to open from `folder`: "postwarden.hlp", else
// "postwarden.pdf"; empty when neither is there.
QString FindHelpDocument(const QString& folder);
// Where help is looked for: beside the executable, then in the folder an
// install puts it, <prefix>/share/doc/postwarden.
QStringList HelpFolders(const QString& programFolder);
// Opens the first help document found in those folders.
void OpenHelp();
