/*
 * Lays out the option controls at fixed pixel positions and carries values between them and a
 * TopicOptions. The constructor builds the controls and then loads default options through
 * SetOptions, so the panel is usable before its dialog sets anything. SetOptions and Options
 * mirror each other field by field, and a new option needs a line in both. EnableDependents runs
 * on the two signals that matter and at the end of SetOptions; it greys fields without touching
 * what they hold.
 */
#include "ui/TopicOptionsPanel.h"

#include "ui/FormStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Where the dialog's field labels end and its fields begin.
constexpr int LabelRight = 114;
constexpr int FieldLeft = 120;
// Fields are 20 high, which leaves 6 pixels between rows.
constexpr int RowHeight = 26;
constexpr int FirstRow = 6;

// Top edge of row `n`, counted from 0: Row(3) is 6 + 3 * 26 = 84, so the last row's fields end at
// 104, inside PanelHeight.
int Row(int n) {
    return FirstRow + n * RowHeight;
}

// The flat face of the dialog's fields: the button colour inside a grey
// line, a darker line on the focused one.
QString FieldStyle(const QString& selector) {
    // One arg() call fills in all three %1 markers, so the selector is passed once.
    return QStringLiteral("%1 { background-color: palette(button); border: 1px solid rgb(128, "
                          "128, 128); padding: 0px 2px; }"
                          "%1:focus { border-color: palette(text); }"
                          "%1:disabled { color: rgb(128, 128, 128); }")
        .arg(selector);
}

// A plain label whose right edge lines up with the dialog's other labels.
QLabel* MakeLabel(const QString& name, const QString& text, int row, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FormStyle::FormFont(11));
    // The width has to be final before the move, as the left edge is worked out from it: a label
    // 60 wide starts at 54 and ends at 114.
    label->adjustSize();
    label->move(LabelRight - label->width(), Row(row) + 3);
    return label;
}

QLineEdit* MakeEdit(const QString& name, QRect at, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(at);
    // The style sheet draws the border, so the edit's own frame is off.
    edit->setFrame(false);
    edit->setStyleSheet(FieldStyle(QStringLiteral("QLineEdit")));
    return edit;
}

QCheckBox* MakeCheck(const QString& name, const QString& text, QPoint at, QWidget* parent) {
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(name);
    check->setFont(FormStyle::FormFont(11));
    // Measured after the font is set; a check has no fixed width as the edits have.
    check->adjustSize();
    check->move(at);
    return check;
}

// Gives assistive tools a name and an explanation, which the sighted user gets from the label and
// the layout.
void Describe(QWidget* widget, const QString& name, const QString& description) {
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

// The options keep their text as UTF-8; toStdString in Options is the way back.
QString Shown(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

TopicOptionsPanel::TopicOptionsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OptionsPanel"));
    // Set before the controls exist, so that one without a font of its own, such as the minutes
    // label, inherits it before it is measured.
    setFont(FormStyle::FormFont(11));
    BuildControls();
    // Has to follow BuildControls, since the control pointers are null until then.
    SetOptions({});
}

// Makes the controls row by row as children of the panel, which frees them. The tab order and the
// signals come last, when each control they refer to exists.
void TopicOptionsPanel::BuildControls() {
    AlertLabel = MakeLabel(QStringLiteral("AlertLabel"), QStringLiteral("Alert when:"), 0, this);
    AlertCombo = new QComboBox(this);
    AlertCombo->setObjectName(QStringLiteral("AlertCombo"));
    AlertCombo->setGeometry(FieldLeft, Row(0), 130, 20);
    AlertCombo->setStyleSheet(FieldStyle(QStringLiteral("QComboBox")));
    // In the order of AlertWhen.
    AlertCombo->addItems({QStringLiteral("the page changes"), QStringLiteral("text is added"),
                          QStringLiteral("this text appears")});
    // Its right edge with the URL's.
    PhraseEdit = MakeEdit(QStringLiteral("PhraseEdit"), {FieldLeft + 136, Row(0), 121, 20}, this);
    AlertLabel->setBuddy(AlertCombo);
    Describe(AlertCombo, QStringLiteral("Alert when"),
             QStringLiteral("What turns the topic new when its page changed"));
    Describe(PhraseEdit, QStringLiteral("Text that appears"),
             QStringLiteral("With \"this text appears\": the word or phrase to look for, in any "
                            "case"));

    NumbersCheck = MakeCheck(QStringLiteral("NumbersCheck"), QStringLiteral("Ignore numbers"),
                             {FieldLeft, Row(1) + 2}, this);
    Describe(NumbersCheck, QStringLiteral("Ignore numbers"),
             QStringLiteral("Counters, dates and times on the page do not count as a change"));

    IgnoreLabel = MakeLabel(QStringLiteral("IgnoreLabel"), QStringLiteral("Ignore text:"), 2, this);
    IgnoreEdit = MakeEdit(QStringLiteral("IgnoreEdit"), {FieldLeft, Row(2), 129, 20}, this);
    // The second column starts at FieldLeft + 136 = 256, shared with the phrase and the minutes.
    RegexCheck = MakeCheck(QStringLiteral("RegexCheck"), QStringLiteral("Regular expression"),
                           {FieldLeft + 136, Row(2) + 2}, this);
    IgnoreLabel->setBuddy(IgnoreEdit);
    Describe(IgnoreEdit, QStringLiteral("Ignore text"),
             QStringLiteral("Passages of the page that do not count as a change; empty: none"));
    Describe(RegexCheck, QStringLiteral("Regular expression"),
             QStringLiteral("The text to ignore is a regular expression, not plain text"));

    IntervalLabel =
        MakeLabel(QStringLiteral("IntervalLabel"), QStringLiteral("Check every:"), 3, this);
    IntervalCheck = MakeCheck(QStringLiteral("IntervalCheck"), QStringLiteral("own interval"),
                              {FieldLeft, Row(3) + 2}, this);
    IntervalSpin = new QSpinBox(this);
    IntervalSpin->setObjectName(QStringLiteral("IntervalSpin"));
    IntervalSpin->setGeometry(FieldLeft + 136, Row(3), 60, 20);
    // The spin box keeps its value within this range, whether typed or set by code.
    IntervalSpin->setRange(TopicOptions::MinIntervalMinutes, TopicOptions::MaxIntervalMinutes);
    IntervalSpin->setFrame(false);
    // A field as the others are: the arrow keys and the wheel step it.
    IntervalSpin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    IntervalSpin->setStyleSheet(FieldStyle(QStringLiteral("QSpinBox")));
    // Built without MakeLabel, which aligns to the left of the fields; this one stands 6 pixels to
    // the right of the spin box, which ends at FieldLeft + 196.
    MinutesLabel = new QLabel(QStringLiteral("minutes"), this);
    MinutesLabel->setObjectName(QStringLiteral("MinutesLabel"));
    MinutesLabel->setTextFormat(Qt::PlainText);
    MinutesLabel->adjustSize();
    MinutesLabel->move(FieldLeft + 202, Row(3) + 3);
    IntervalLabel->setBuddy(IntervalCheck);
    MinutesLabel->setBuddy(IntervalSpin);
    Describe(IntervalCheck, QStringLiteral("Own interval"),
             QStringLiteral("Checked: the topic is checked at its own interval; otherwise at the "
                            "program's"));
    // The limits are spelled out in this text, so it has to change along with the range set above.
    Describe(IntervalSpin, QStringLiteral("Minutes between checks"),
             QStringLiteral("From 1 to 1440 (one day)"));

    // Left to right, top to bottom.
    setTabOrder(AlertCombo, PhraseEdit);
    // Each call puts its second widget right after its first, so the calls must stay in chain
    // order.
    setTabOrder(PhraseEdit, NumbersCheck);
    setTabOrder(NumbersCheck, IgnoreEdit);
    setTabOrder(IgnoreEdit, RegexCheck);
    setTabOrder(RegexCheck, IntervalCheck);
    setTabOrder(IntervalCheck, IntervalSpin);

    // Connected only now: filling the empty combo moves its index from -1 to 0, and
    // EnableDependents would then have run while the interval controls were still null.
    connect(AlertCombo, &QComboBox::currentIndexChanged, this,
            &TopicOptionsPanel::EnableDependents);
    connect(IntervalCheck, &QCheckBox::toggled, this, &TopicOptionsPanel::EnableDependents);
}

void TopicOptionsPanel::EnableDependents() {
    // Compares the index with the enum value, which works only while the combo's items stand in
    // the order of AlertWhen.
    PhraseEdit->setEnabled(AlertCombo->currentIndex() == int(AlertWhen::TextAppears));
    IntervalSpin->setEnabled(IntervalCheck->isChecked());
}

// Overwrites what each control holds, including fields that end up disabled, so nothing of the
// previously shown topic remains.
void TopicOptionsPanel::SetOptions(const TopicOptions& options) {
    AlertCombo->setCurrentIndex(int(options.Alert));
    PhraseEdit->setText(Shown(options.Phrase));
    NumbersCheck->setChecked(options.IgnoreNumbers);
    IgnoreEdit->setText(Shown(options.IgnorePattern));
    RegexCheck->setChecked(options.PatternIsRegex);
    // An interval of 0 means the topic has none of its own: 0 unchecks the box and shows 60 in the
    // disabled field, while 15 checks it and shows 15.
    IntervalCheck->setChecked(options.IntervalMinutes != 0);
    IntervalSpin->setValue(options.IntervalMinutes != 0 ? options.IntervalMinutes
                                                        : ShownIntervalMinutes);
    // Called directly because the signals fire only on a change: if the combo and the check
    // already had these values, the dependents would not be updated.
    EnableDependents();
}

// Reads the controls as they stand, without trimming or checking the text. A phrase is returned
// even while its field is disabled, so switching the alert kind does not lose it.
TopicOptions TopicOptionsPanel::Options() const {
    TopicOptions options;
    options.Alert = static_cast<AlertWhen>(AlertCombo->currentIndex());
    options.Phrase = PhraseEdit->text().toStdString();
    options.IgnoreNumbers = NumbersCheck->isChecked();
    options.IgnorePattern = IgnoreEdit->text().toStdString();
    options.PatternIsRegex = RegexCheck->isChecked();
    // Unlike the phrase, the minutes count only with the box checked: 60 in the spin box gives 60
    // when checked and 0 when not.
    options.IntervalMinutes = IntervalCheck->isChecked() ? IntervalSpin->value() : 0;
    return options;
}

// Has to name the control that starts the tab chain in BuildControls.
QWidget* TopicOptionsPanel::FirstControl() const {
    return AlertCombo;
}

// Has to name the end of that chain, so a control added after the minutes belongs here. The spin
// box keeps its place in the order while disabled; Tab just skips it.
QWidget* TopicOptionsPanel::LastControl() const {
    return IntervalSpin;
}
