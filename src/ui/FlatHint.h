#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class HintWindow;

// Shows the hint (tool tip) of every control of the program in the
// program's own hint window (HintWindow) instead of the toolkit's tool tip:
// the hint opens once the pointer has rested 500 ms on a control, hides after
// 5 s, and moves to a neighbouring control's hint 25 ms after the pointer
// went there while a hint shows. Hints show whether or not the window is the
// active one: the main window stays on top exactly so that it can be read
// while another program is in use.
//
// One per application, watching every widget through an application-wide
// event filter.
class FlatHint : public QObject {
    Q_OBJECT
public:
    static constexpr int HintPauseMs = 500;
    static constexpr int HintHidePauseMs = 5000;
    static constexpr int HintShortPauseMs = 25;

    // Creates the application's hint manager on first use; later calls give
    // the same one.
    static FlatHint* Install();
    ~FlatHint() override;

    HintWindow* Window() const { return window; }
    // The control whose hint shows, or nullptr.
    QWidget* Showing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FlatHint();

    // The control whose hint `widget` shows: itself or its nearest parent
    // with a hint, as the toolkit's tool tips find it.
    static QWidget* HintOwner(QWidget* widget);
    // The pointer is now over `owner` (nullptr: over no control with a hint).
    void Point(QWidget* owner);
    void ShowHint();
    void HideHint();
    void SettleLeave();

    HintWindow* window = nullptr;
    QPointer<QWidget> target;  // under the pointer
    QPointer<QWidget> shown;   // whose hint shows
    QPointer<QWidget> leftFor; // after a leave: where the pointer may still be
    QTimer showTimer;
    QTimer hideTimer;
    QTimer leaveTimer;
};
