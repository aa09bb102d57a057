#pragma once

#include "topics/TopicOptions.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The panel of the topic dialog that "More" opens: when a changed page turns
// its topic new, what of the page does not count, and the topic's own
// interval. It shows options as they are and gives back what the controls
// hold, whether or not that can be used (TopicOptions::Problem tells).
class TopicOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TopicOptionsPanel(QWidget* parent = nullptr);

    static constexpr int PanelHeight = 112;
    // What the own interval shows when the topic has none.
    static constexpr int ShownIntervalMinutes = 60;

    void SetOptions(const TopicOptions& options);
    TopicOptions Options() const;

    // The first and last control in Tab order, to place the panel in its
    // dialog's order.
    QWidget* FirstControl() const;
    QWidget* LastControl() const;

private:
    void BuildControls();
    // The phrase is asked for only with "this text appears", the minutes
    // only with an own interval; what they hold stays meanwhile.
    void EnableDependents();

    QLabel* AlertLabel = nullptr;
    QComboBox* AlertCombo = nullptr;
    QLineEdit* PhraseEdit = nullptr;
    QCheckBox* NumbersCheck = nullptr;
    QLabel* IgnoreLabel = nullptr;
    QLineEdit* IgnoreEdit = nullptr;
    QCheckBox* RegexCheck = nullptr;
    QLabel* IntervalLabel = nullptr;
    QCheckBox* IntervalCheck = nullptr;
    QSpinBox* IntervalSpin = nullptr;
    QLabel* MinutesLabel = nullptr;
};
