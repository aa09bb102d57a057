#pragma once

#include <QAccessibleWidget>

class TopicButton;

// What assistive technology sees of a topic button: a push button named
// after its topic and the topic's state in words, with the address as its
// description. Asked for only while a screen reader or a test looks, so a
// long list pays nothing for it.
class TopicButtonAccessible : public QAccessibleWidget {
public:
    explicit TopicButtonAccessible(TopicButton* button);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // Makes Qt use this interface for every topic button; once is enough.
    static void Install();

private:
    TopicButton* Button() const;
};
