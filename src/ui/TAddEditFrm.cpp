/*
 * Runs the modal dialog in which a topic's name, description, URL and options are entered. The
 * caller fills it with SetFields and SetOptions, runs it, and after an accepted result reads the
 * values back through the getters; the topic itself is not stored here. The tick, like Return in a
 * field, ends in FlatButton2Click, which accepts only when its checks pass. The options panel's
 * own hidden flag is the one record of whether it is open: ShowOptions sets it and writes it to
 * the window store, and LayOutOptions derives the button's state, the places and the dialog's
 * height from it.
 */
#include "ui/TAddEditFrm.h"

#include "ui/ScreenFit.h"

#include "ui/FlatTitlebar.h"
#include "ui/FormPlacement.h"
#include "ui/FormStyle.h"
#include "ui/Pictures.h"
#include "ui/TopicOptionsPanel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace {

// The dialog is a stack of full-width bands: title bar, fields, options when shown, buttons. A
// change to one height moves the bands below it.
constexpr int ClientWidth = 400;
constexpr int FieldPanelHeight = 92;
constexpr int ButtonPanelHeight = 36;
// Holds only until the dialog is shown: showEvent places it anew.
const QPoint DesignedPosition(307, 349);
// Whether the options panel shows, in this window's group of the window store.
const QString StoreGroup = QStringLiteral("TAddEditFrm");
const QString OptionsShownKey = QStringLiteral("OptionsShown");

// Characters as the user counts them, not UTF-16 units.
qsizetype CharacterCount(const QString& text) {
    // A character outside the basic plane is two UTF-16 units but counts once here: three emoji
    // have size() 6 and count as 3, too few for the minimum of 4.
    return text.toUcs4().size();
}

// Line breaks, tabs, NUL and the other C0 and C1 control characters: none
// belongs in a web address, and a line break would end the request line.
bool HasControlCharacter(const QString& text) {
    // An empty text gives false. Invisible characters of other categories, such as the zero-width
    // space, are not matched.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

QLabel* MakeLabel(const QString& name, const QString& text, bool bold, QPoint at, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FormStyle::FormFont(11, bold));
    // No layout manages the label, so it takes its size from its text here, once the font is set.
    label->adjustSize();
    label->move(at);
    return label;
}

QLineEdit* MakeEdit(const QString& name, QRect at, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(at);
    // The native frame goes, so that the style sheet's one-pixel border is the only one.
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: palette(button); border: 1px solid rgb(128, 128, 128);"
        " padding: 0px 2px; }"
        "QLineEdit:focus { border-color: palette(text); }"));
    return edit;
}

} // namespace

TAddEditFrm::TAddEditFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AddEditFrm"));
    setWindowTitle(QStringLiteral("Postwarden - Edit topic"));
    setWindowRole(QStringLiteral("AddEditFrm"));
    FormStyle::MakeFramelessOnTop(this, false);
    // Closing this dialog while the main window is hidden must not end the
    // program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(FormStyle::FormFont(11));
    setModal(true);
    BuildControls();
    // Set directly, not through ShowOptions, so that building the dialog reads the stored choice
    // without writing it back. BuildControls must have made the panel, and LayOutOptions must
    // follow to fit the height to it.
    OptionsPanel->setVisible(StoredOptionsShown());
    LayOutOptions();
    move(DesignedPosition);
    FormStyle::KeepOnScreen(this);
}

void TAddEditFrm::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Postwarden"), text, QMessageBox::Ok, this);
    // The text may carry a reason made up elsewhere, so it is shown as typed and never read as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void TAddEditFrm::SetFields(const QString& name, const QString& description, const QString& url) {
    // setText also clears the edit's undo history, so in the reused dialog undo cannot bring back
    // the previous topic's text.
    NameEdit->setText(name);
    DescEdit->setText(description);
    UrlEdit->setText(url);
}

QString TAddEditFrm::NameText() const {
    return NameEdit->text();
}

QString TAddEditFrm::DescriptionText() const {
    return DescEdit->text();
}

QString TAddEditFrm::UrlText() const {
    return UrlEdit->text();
}

void TAddEditFrm::SetOptions(const TopicOptions& options) {
    OptionsPanel->SetOptions(options);
}

TopicOptions TAddEditFrm::Options() const {
    return OptionsPanel->Options();
}

bool TAddEditFrm::OptionsShown() const {
    // Not isVisible(): that is false for a child while the dialog itself is closed, and the open
    // state would be lost between two showings.
    return !OptionsPanel->isHidden();
}

bool TAddEditFrm::StoredOptionsShown() {
    QSettings store(QSettings::UserScope, FormPlacement::StoreName());
    // Anything but "true" counts as closed, a missing entry included.
    return store.value(StoreGroup + QLatin1Char('/') + OptionsShownKey).toString() ==
           QLatin1String("true");
}

void TAddEditFrm::ShowOptions(bool shown) {
    if (shown != OptionsShown()) {
        OptionsPanel->setVisible(shown);
        LayOutOptions();
        // Opening the panel makes the window taller, which can push the buttons below the screen's
        // edge. A dialog not yet shown is placed by showEvent instead.
        if (isVisible())
            FormStyle::KeepOnScreen(this);
    }
    // Written even when nothing changed, and also when FlatButton2Click opens the panel to show a
    // problem.
    QSettings store(QSettings::UserScope, FormPlacement::StoreName());
    store.setValue(StoreGroup + QLatin1Char('/') + OptionsShownKey,
                   shown ? QStringLiteral("true") : QStringLiteral("false"));
}

// Follows the panel's hidden flag, so the flag must be set before the call.
void TAddEditFrm::LayOutOptions() {
    const bool shown = OptionsShown();
    const int options = shown ? TopicOptionsPanel::PanelHeight : 0;
    OptionsPanel->setGeometry(0, FlatTitlebar::BarHeight + FieldPanelHeight, ClientWidth,
                              TopicOptionsPanel::PanelHeight);
    // With the panel closed the buttons sit right under the fields, at BarHeight + 92; open, they
    // move down by PanelHeight.
    ButtonPanel->move(0, FlatTitlebar::BarHeight + FieldPanelHeight + options);
    {
        // setChecked would otherwise emit toggled, which calls ShowOptions: the constructor's call
        // would then write the store.
        const QSignalBlocker quiet(MoreButton);
        MoreButton->setChecked(shown);
    }
    MoreButton->setText(shown ? QStringLiteral("Less") : QStringLiteral("More"));
    // The same key opens and closes; setText would take it from the text.
    MoreButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
    MoreButton->setAccessibleName(shown ? QStringLiteral("Less options")
                                        : QStringLiteral("More options"));
    // The sum must cover the same bands as the placing above. Being fixed, the size cannot be
    // changed by the user.
    setFixedSize(ClientWidth,
                 FlatTitlebar::BarHeight + FieldPanelHeight + options + ButtonPanelHeight);
}

void TAddEditFrm::BuildControls() {
    FlatTitlebar1 = new FlatTitlebar(QStringLiteral("Postwarden -  Edit topic information"), this);
    FlatTitlebar1->setGeometry(0, 0, ClientWidth, FlatTitlebar::BarHeight);

    auto* fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("FieldPanel"));
    fields->setGeometry(0, FlatTitlebar::BarHeight, ClientWidth, FieldPanelHeight);
    Label1 =
        MakeLabel(QStringLiteral("Label1"), QStringLiteral("Topic Name"), true, {40, 16}, fields);
    NameEdit = MakeEdit(QStringLiteral("NameEdit"), {120, 16, 129, 22}, fields);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Topic Description"), false,
                       {15, 44}, fields);
    DescEdit = MakeEdit(QStringLiteral("DescEdit"), {120, 42, 193, 20}, fields);
    Label3 =
        MakeLabel(QStringLiteral("Label3"), QStringLiteral("Monitor Url"), true, {44, 73}, fields);
    UrlEdit = MakeEdit(QStringLiteral("UrlEdit"), {120, 69, 257, 20}, fields);
    // No silent cut at the line edit's own limit: a longer URL is refused
    // at the tick instead (MaxUrlLength).
    UrlEdit->setMaxLength(std::numeric_limits<int>::max());
    Label1->setBuddy(NameEdit);
    Label2->setBuddy(DescEdit);
    Label3->setBuddy(UrlEdit);
    NameEdit->setAccessibleName(QStringLiteral("Topic name"));
    NameEdit->setAccessibleDescription(QStringLiteral("At least 4 characters"));
    DescEdit->setAccessibleName(QStringLiteral("Topic description"));
    DescEdit->setAccessibleDescription(QStringLiteral("Left empty, it becomes the URL"));
    UrlEdit->setAccessibleName(QStringLiteral("Monitor URL"));
    UrlEdit->setAccessibleDescription(QStringLiteral("The address of the page to watch"));

    OptionsPanel = new TopicOptionsPanel(this);

    auto* buttons = ButtonPanel = new QWidget(this);
    buttons->setObjectName(QStringLiteral("ButtonPanel"));
    // The place for a closed options panel; LayOutOptions corrects it.
    buttons->setGeometry(0, FlatTitlebar::BarHeight + FieldPanelHeight, ClientWidth,
                         ButtonPanelHeight);
    MoreButton = new QPushButton(buttons);
    MoreButton->setObjectName(QStringLiteral("MoreButton"));
    MoreButton->setGeometry(16, 8, 56, 21);
    MoreButton->setCheckable(true);
    FlatButton1 = new QPushButton(buttons);
    FlatButton1->setObjectName(QStringLiteral("FlatButton1"));
    FlatButton1->setGeometry(88, 8, 80, 22);
    FlatButton1->setIcon(Pictures::RedCrossIcon());
    FlatButton2 = new QPushButton(buttons);
    FlatButton2->setObjectName(QStringLiteral("FlatButton2"));
    FlatButton2->setGeometry(200, 8, 80, 21);
    FlatButton2->setIcon(Pictures::GreenTickIcon());
    for (QPushButton* button : {MoreButton, FlatButton1, FlatButton2}) {
        // Return in an edit must not pick a button on the user's behalf.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setIconSize(QSize(16, 16));
        FormStyle::MakeFlat(button, false, FormStyle::Gray);
    }
    FlatButton1->setAccessibleName(QStringLiteral("Cancel"));
    FlatButton1->setAccessibleDescription(QStringLiteral("Closes the dialog and changes nothing"));
    FlatButton2->setAccessibleName(QStringLiteral("OK"));
    FlatButton2->setAccessibleDescription(QStringLiteral("Keeps the topic as entered"));
    MoreButton->setAccessibleDescription(
        QStringLiteral("Shows or hides the topic's options (Alt+M)"));
    MoreButton->setToolTip(QStringLiteral("The topic's options (Alt+M)"));
    // Left to right, top to bottom; the options, when shown, come between
    // the URL and the buttons.
    setTabOrder(NameEdit, DescEdit);
    setTabOrder(DescEdit, UrlEdit);
    // Tab passes over hidden controls, so with the panel closed this same chain leads from the URL
    // straight to "More".
    setTabOrder(UrlEdit, OptionsPanel->FirstControl());
    setTabOrder(OptionsPanel->LastControl(), MoreButton);
    setTabOrder(MoreButton, FlatButton1);
    setTabOrder(FlatButton1, FlatButton2);
    // toggled rather than clicked, because the toggle() in keyPressEvent emits no clicked.
    connect(MoreButton, &QPushButton::toggled, this, &TAddEditFrm::ShowOptions);
    // Rejecting leaves the typed text in the edits; it is the next SetFields that replaces it.
    connect(FlatButton1, &QPushButton::clicked, this, &QDialog::reject);
    connect(FlatButton2, &QPushButton::clicked, this, &TAddEditFrm::FlatButton2Click);
}

// The checks run in order and stop at the first failure, so one message shows at a time and the
// dialog stays open with its text.
void TAddEditFrm::FlatButton2Click() {
    // Spaces count, as nothing is trimmed: "abc" is refused, "abc " is taken.
    if (CharacterCount(NameEdit->text()) < 4 || CharacterCount(UrlEdit->text()) < 4) {
        ShowMessage(QStringLiteral("too few character !"));
        return;
    }
    // Counted in UTF-16 units, unlike the minimum above, as a line edit counts its own limit.
    // Exactly MaxUrlLength still passes.
    if (UrlEdit->text().size() > MaxUrlLength) {
        ShowMessage(QStringLiteral("The URL is too long: it has %1 characters, and at most %2 "
                                   "are taken. Shorten it, or cancel.")
                        .arg(UrlEdit->text().size())
                        .arg(MaxUrlLength));
        return;
    }
    if (HasControlCharacter(UrlEdit->text())) {
        ShowMessage(QStringLiteral("The URL contains a control character (a line break, a tab "
                                   "or another invisible one), which no web address has. "
                                   "Remove it, or cancel."));
        return;
    }
    const std::string problem = Options().Problem();
    if (!problem.empty()) {
        // Opened before the message, whose box blocks until closed, so that the options at fault
        // are in view while it is read.
        ShowOptions(true);
        ShowMessage(QStringLiteral("The options cannot be kept: %1. Correct them, or cancel.")
                        .arg(QString::fromStdString(problem)));
        return;
    }
    // Only after the last check, so a refused attempt leaves the description empty and a URL
    // corrected later is the one copied. A single space is not empty and stays.
    if (DescEdit->text().isEmpty())
        DescEdit->setText(UrlEdit->text());
    // Only hides the dialog: the caller reads the edits and the options after this.
    accept();
}

void TAddEditFrm::showEvent(QShowEvent* event) {
    // On the main window's screen, wherever that is.
    ScreenFit::CentreOnScreenOf(this, parentWidget());
    QDialog::showEvent(event);
    // The reused dialog would otherwise keep the focus where it was last, perhaps on the cross,
    // where Return cancels.
    NameEdit->setFocus();
}

void TAddEditFrm::keyPressEvent(QKeyEvent* event) {
    // Return accepts as the tick does, unless the cross has the focus (it
    // cancels) or "More" has it (it opens or closes the options); Esc
    // cancels as the cross does (QDialog's own).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A line edit passes Return on to its parent, so the key arrives here from the fields too.
        // It must not go on to QDialog, which would look for a default button.
        event->accept();
        if (focusWidget() == FlatButton1)
            reject();
        else if (focusWidget() == MoreButton)
            MoreButton->toggle();
        else
            FlatButton2Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAddEditFrm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The one-pixel border that remains of the window frame.
    QPainter p(this);
    p.setPen(QColor(64, 64, 64));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height: for 400 pixels the right line would fall at x = 400, outside the window, instead of
    // 399.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
