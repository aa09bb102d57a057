#pragma once

#include <QPushButton>

// One button of the topic list. Its tag is its topic's position in the
// topic table; it reports the pointer entering it so the list can click.
class TopicButton : public QPushButton {
    Q_OBJECT
public:
    TopicButton(int tag, QWidget* parent);

    int Tag = 0;

    // The caption colour: red while a worker fetches the topic, black after.
    void SetFontColour(const QColor& colour);
    QColor FontColour() const;

Q_SIGNALS:
    void Entered();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
