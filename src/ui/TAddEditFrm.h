#pragma once

#include "topics/TopicOptions.h"
#include "topics/WebAddress.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class FlatTitlebar;
class TopicOptionsPanel;

// The topic dialog: name, description and URL of a topic, for adding and
// for editing alike, and below them the topic's options, which "More" shows
// and "Less" hides again. One instance is reused for the whole run.
class TAddEditFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAddEditFrm(QWidget* parent = nullptr);

    // The longest URL the dialog takes: what a line edit holds. The URL edit
    // itself takes more, so that a longer address handed over or stored
    // shows whole and is refused rather than cut.
    static constexpr int MaxUrlLength = WebAddress::MaxChars;

    // Accept: refuses a name or URL shorter than 4 characters with the
    // message "too few character !", and a URL longer than MaxUrlLength or
    // with control characters with a message that says so; an empty
    // description becomes the URL. Then options that cannot be used
    // (TopicOptions::Problem) are refused with the reason, the options
    // shown.
    void FlatButton2Click();

    // The topic's name, description and address, as the fields show them.
    void SetFields(const QString& name, const QString& description, const QString& url);
    QString NameText() const;
    QString DescriptionText() const;
    QString UrlText() const;

    // The topic's options, as the options panel shows them, open or not.
    void SetOptions(const TopicOptions& options);
    TopicOptions Options() const;

    // Whether the options panel shows. Kept in the window store for the next
    // dialog and the next run; a new user starts with it closed.
    bool OptionsShown() const;
    void ShowOptions(bool shown);
    static bool StoredOptionsShown();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    // A plain message box, the dialog staying open behind it.
    void ShowMessage(const QString& text);
    // The dialog's height and the buttons' place for the options panel.
    void LayOutOptions();

    FlatTitlebar* FlatTitlebar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* NameEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* DescEdit = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* UrlEdit = nullptr;
    QPushButton* FlatButton1 = nullptr; // red cross: Cancel
    QPushButton* FlatButton2 = nullptr; // green tick: OK
    QWidget* ButtonPanel = nullptr;
    QPushButton* MoreButton = nullptr; // shows and hides OptionsPanel
    TopicOptionsPanel* OptionsPanel = nullptr;
};
