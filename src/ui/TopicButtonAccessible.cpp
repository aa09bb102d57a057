/*
 * Gives topic buttons their own accessible interface. Once Install has registered the factory, Qt
 * calls it with a class name and an object, and gets a TopicButtonAccessible for a topic button.
 * The interface stores no wording: it asks the list above the button, by the button's Tag.
 */
#include "ui/TopicButtonAccessible.h"

#include "ui/TopicButton.h"
#include "ui/TopicList.h"

namespace {

QAccessibleInterface* TopicButtonFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TopicButton"))
        if (auto* button = qobject_cast<TopicButton*>(object))
            return new TopicButtonAccessible(button);
    // Null tells Qt that this factory has nothing for the object, so others get their turn.
    return nullptr;
}

// Climbs all the parents, since the list need not be the direct one; null for a button outside a
// list, which then gets Qt's own texts.
const TopicList* ListOf(const QWidget* button) {
    for (const QWidget* w = button->parentWidget(); w != nullptr; w = w->parentWidget())
        if (const auto* list = qobject_cast<const TopicList*>(w))
            return list;
    return nullptr;
}

} // namespace

TopicButtonAccessible::TopicButtonAccessible(TopicButton* button)
    : QAccessibleWidget(button, QAccessible::Button) {}

TopicButton* TopicButtonAccessible::Button() const {
    return static_cast<TopicButton*>(widget());
}

QString TopicButtonAccessible::text(QAccessible::Text t) const {
    const TopicList* list = ListOf(Button());
    if (list != nullptr && t == QAccessible::Name)
        return list->SpokenName(Button()->Tag);
    if (list != nullptr && t == QAccessible::Description)
        return list->SpokenDescription(Button()->Tag);
    return QAccessibleWidget::text(t);
}

QStringList TopicButtonAccessible::actionNames() const {
    return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
}

void TopicButtonAccessible::doAction(const QString& actionName) {
    TopicButton* button = Button();
    if (actionName == pressAction())
        button->click();
    else if (actionName == showMenuAction())
        Q_EMIT button->customContextMenuRequested(QPoint(8, button->height()));
    else
        QAccessibleWidget::doAction(actionName);
}

void TopicButtonAccessible::Install() {
    // The static's initialiser runs once, however often Install is called.
    static const bool installed = [] {
        QAccessible::installFactory(TopicButtonFactory);
        return true;
    }();
    (void)installed;
}
