#pragma once

#include <QColor>
#include <QPushButton>

// One button of the topic list. Its tag is its topic's position in the
// topic table; it reports the pointer entering it so the list can click.
// The keys that move through the list, open a topic's menu or delete it
// are left to the list.
class TopicButton : public QPushButton {
    Q_OBJECT
public:
    TopicButton(int tag, QWidget* parent);

    int Tag = 0;

    // The caption colour: red while a worker fetches the topic; an invalid
    // colour gives the palette's button text colour back.
    void SetFontColour(const QColor& colour);
    // The colour the caption is drawn in at rest.
    QColor FontColour() const;
    // True while a worker fetches the topic (the caption has its own colour).
    bool Fetching() const { return captionColour.isValid(); }
    // The caption as drawn: cut with an ellipsis where it does not fit.
    QString ShownCaption() const;
    bool CaptionCut() const;
    // The face and caption colours of the state the button is drawn in now.
    QColor Face() const;
    QColor CaptionColourOnFace() const;
    // The pointer left while the button's menu held it: draw it at rest.
    void DropHover();

    // Keys the list handles for its current button.
    static bool IsListKey(const QKeyEvent& event);

Q_SIGNALS:
    void Entered();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Hot() const;
    QRect CaptionRect() const;

    QColor captionColour;
    bool hoverDropped = false;
};
