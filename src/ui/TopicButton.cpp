#include "ui/TopicButton.h"

#include <QEnterEvent>

TopicButton::TopicButton(int tag, QWidget* parent) : QPushButton(parent), Tag(tag) {
    setObjectName(QStringLiteral("Newbtn") + QString::number(tag));
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}

void TopicButton::SetFontColour(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, colour);
    setPalette(pal);
    update();
}

QColor TopicButton::FontColour() const {
    return palette().color(QPalette::ButtonText);
}

void TopicButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    Q_EMIT Entered();
}
