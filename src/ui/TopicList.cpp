#include "ui/TopicList.h"

#include "ui/Pictures.h"
#include "ui/TopicButton.h"
#include "ui/TopicButtonAccessible.h"
#include "ui/WidgetText.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <utility>

namespace {

// Blanks and control characters off both ends, as a caption is trimmed
// before it is filled again.
QString TrimCaption(const QString& caption) {
    qsizetype first = 0;
    qsizetype last = caption.size();
    while (first < last && caption.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && caption.at(last - 1).unicode() <= 0x20)
        --last;
    return caption.mid(first, last - first);
}

} // namespace

TopicList::TopicList(const TopicArray& topics, QWidget* parent)
    : QScrollArea(parent), Topics(topics) {
    setObjectName(QStringLiteral("ScrollBox1"));
    setAccessibleName(QStringLiteral("Topics"));
    TopicButtonAccessible::Install();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Drawn once: a busy tick changes many states.
    for (int image : {Pictures::StateRed, Pictures::StateGreen, Pictures::StateGrey})
        StateIcons[size_t(image)] = Pictures::StateIcon(image);
    setWidgetResizable(false);
    verticalScrollBar()->setSingleStep(ButtonHeight);

    content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    setWidget(content);
    UpdateContentSize();
    UpdateFocusPolicy();
}

int TopicList::CaptionColumns() const {
    int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('W'));
    return w > 0 ? width() / w : 0;
}

QString TopicList::FillCaption(const QString& caption) const {
    return FillCaption(caption, CaptionColumns());
}

QString TopicList::FillCaption(const QString& caption, int columns) {
    if (caption.size() > columns)
        return caption;
    return caption + QString(columns - caption.size() + 1, QLatin1Char(' '));
}

void TopicList::CreateTopicButton(int index) {
    if (!CreateButton(index, CaptionColumns()))
        return;
    UpdateContentSize();
    // The first topic of an empty list takes the focus the list held.
    if (current < 0 || !FindButton(current))
        SetCurrent(index, window()->focusWidget() == this);
    UpdateFocusPolicy();
    Q_EMIT NewOutOfSightChanged();
}

TopicButton* TopicList::CreateButton(int index, int columns) {
    if (index < 0 || size_t(index) >= Topics.size())
        return nullptr;
    const TopicTable& topic = Topics[size_t(index)];
    auto* button = new TopicButton(index, content);
    button->setGeometry(0, ButtonHeight * index, ButtonWidth(), ButtonHeight);
    button->setIconSize(QSize(16, 16));
    button->setText(FillCaption(ShownText(topic.Name), columns));
    button->setToolTip(HintFor(button));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &TopicButton::Entered, this, &TopicList::ButtonEntered);
    connect(button, &QPushButton::clicked, this, [this, button] { Q_EMIT TopicClicked(button); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
        Q_EMIT TopicMenuRequested(button, button->mapToGlobal(at));
    });
    ButtonList.append(button);
    if (size_t(index) >= ByTag.size())
        ByTag.resize(size_t(index) + 1, nullptr);
    SharedTags = SharedTags || ByTag[size_t(index)] != nullptr;
    ByTag[size_t(index)] = button; // the last one wins, as a search from the front would find
    button->show();
    return button;
}

void TopicList::BuildTopicButtons() {
    // The caption width and the content size once for the whole list, not
    // once per button: a long list is built at every start and every delete.
    // The buttons are made on a hidden content widget, polished while it is
    // hidden and shown with it in one go. Each new button asks to be
    // polished later, and a polished button asks a visible parent for a new
    // layout: with thousands of buttons pending, every such request would
    // search all the pending ones.
    const int columns = CaptionColumns();
    const bool shown = content->isVisibleTo(this);
    content->hide();
    ButtonList.reserve(ButtonList.size() + qsizetype(Topics.size()));
    for (size_t i = 0; i < Topics.size(); ++i) {
        CreateButton(int(i), columns);
        PaintState(int(i), Topics[i].State);
    }
    UpdateContentSize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    content->setVisible(shown);
    // After a delete the keyboard stays at the same place in the list.
    if (!ButtonList.isEmpty())
        SetCurrent(std::max(current, 0), window()->focusWidget() == this);
    UpdateFocusPolicy();
    Q_EMIT NewOutOfSightChanged();
}

void TopicList::CreateTopicButtons(int first, int count) {
    if (first < 0 || count <= 0)
        return;
    const bool wasEmpty = ButtonList.isEmpty();
    ClearTopicButtons();
    BuildTopicButtons();
    // The first topics of an empty list take the focus the list held.
    if (wasEmpty && !ButtonList.isEmpty())
        SetCurrent(first, window()->focusWidget() == this);
}

void TopicList::ClearTopicButtons() {
    // The focus waits on the list while its buttons are gone.
    if (FocusIsInList())
        setFocus(Qt::OtherFocusReason);
    // Forget first, free afterwards: nothing may find a button being freed.
    const QList<TopicButton*> buttons = std::exchange(ButtonList, {});
    ByTag.clear();
    SharedTags = false;
    for (TopicButton* button : buttons)
        delete button;
    UpdateContentSize();
    UpdateFocusPolicy();
    Q_EMIT NewOutOfSightChanged();
}

void TopicList::ShowTopicState(int index) {
    if (index >= 0 && size_t(index) < Topics.size())
        PaintState(index, Topics[size_t(index)].State);
}

QString TopicList::HintText(int index) const {
    if (index < 0 || size_t(index) >= Topics.size())
        return {};
    const TopicTable& topic = Topics[size_t(index)];
    QString hint = ShownText(topic.Url);
    if (topic.State == tsFailed && !topic.FailReason.empty())
        hint += QLatin1Char('\n') + ShownText(topic.FailReason);
    if (hintNote) {
        const QString note = hintNote(index);
        if (!note.isEmpty())
            hint += QLatin1Char('\n') + note;
    }
    return hint;
}

void TopicList::SetHintNote(std::function<QString(int index)> note) {
    hintNote = std::move(note);
}

QString TopicList::HintFor(const TopicButton* button) const {
    const QString hint = HintText(button->Tag);
    if (button->Tag < 0 || size_t(button->Tag) >= Topics.size() || !button->CaptionCut())
        return hint;
    return ShownText(Topics[size_t(button->Tag)].Name) + QLatin1Char('\n') + hint;
}

void TopicList::RefreshHint(int index) {
    TopicButton* button = FindButton(index);
    if (!button)
        return;
    // Most ticks leave a hint as it was; only a change is worth telling.
    const QString hint = HintFor(button);
    if (button->toolTip() != hint)
        button->setToolTip(hint);
}

void TopicList::PaintState(int index, uint8_t state) {
    RefreshHint(index);
    TopicButton* button = FindButton(index);
    if (!button)
        return;
    switch (state) {
    case tsRead:
        button->setIcon(StateIcons[Pictures::StateGreen]);
        break;
    case tsNew:
        button->setIcon(StateIcons[Pictures::StateRed]);
        break;
    case tsFailed:
        button->setIcon(StateIcons[Pictures::StateGrey]);
        break;
    default:
        return; // no picture for other values: the glyph stays
    }
    button->update();
    TellNameChanged(button);
    Q_EMIT NewOutOfSightChanged();
}

void TopicList::SetTopicFontColor(int index, const QColor& colour) {
    if (!SharedTags) {
        if (TopicButton* button = FindButton(index))
            button->SetFontColour(colour);
        TellNameChanged(FindButton(index));
        return;
    }
    for (TopicButton* button : ButtonList)
        if (button->Tag == index) {
            button->SetFontColour(colour);
            TellNameChanged(button);
        }
}

void TopicList::FitButtons() {
    UpdateContentSize();
    const int columns = CaptionColumns();
    for (TopicButton* button : ButtonList) {
        button->resize(ButtonWidth(), ButtonHeight);
        button->setText(FillCaption(TrimCaption(button->text()), columns));
        RefreshHint(button->Tag);
    }
}

const QList<TopicButton*>& TopicList::Buttons() const {
    return ButtonList;
}

TopicButton* TopicList::FindButton(int index) const {
    return index >= 0 && size_t(index) < ByTag.size() ? ByTag[size_t(index)] : nullptr;
}

void TopicList::UpdateContentSize() {
    content->resize(ButtonWidth(), int(ButtonList.size()) * ButtonHeight);
}

int TopicList::ButtonWidth() const {
    // The viewport is laid out beside the bar only once the list shows.
    return isVisible() ? viewport()->width() : width();
}

bool TopicList::viewportEvent(QEvent* event) {
    // The vertical bar came or went: the buttons take the width beside it.
    // Their captions keep following the list's whole width.
    if (event->type() == QEvent::Resize) {
        UpdateContentSize();
        for (TopicButton* button : ButtonList)
            button->resize(ButtonWidth(), ButtonHeight);
        Q_EMIT NewOutOfSightChanged();
    }
    if (event->type() == QEvent::Paint && ButtonList.isEmpty()) {
        // How to start, where the topics will be.
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, EmptyHint());
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
    return QScrollArea::viewportEvent(event);
}

QString TopicList::EmptyHint() {
    return QStringLiteral("Click + (or press Insert) to add a page to watch");
}

void TopicList::UpdateFocusPolicy() {
    setFocusPolicy(ButtonList.isEmpty() ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleDescription(ButtonList.isEmpty() ? EmptyHint() : QString());
    viewport()->update();
}

bool TopicList::FocusIsInList() const {
    const QWidget* focus = window()->focusWidget();
    return focus != nullptr && (focus == this || isAncestorOf(focus));
}

void TopicList::SetCurrent(int index, bool focus) {
    if (ButtonList.isEmpty() || ByTag.empty()) {
        current = -1;
        return;
    }
    index = std::clamp(index, 0, int(ByTag.size()) - 1);
    TopicButton* next = FindButton(index);
    if (next == nullptr)
        return;
    TopicButton* previous = FindButton(current);
    current = index;
    if (previous != nullptr && previous != next)
        previous->setFocusPolicy(Qt::NoFocus);
    // Only the current button is in the Tab order: Tab leaves the list.
    next->setFocusPolicy(Qt::TabFocus);
    if (tabPredecessor != nullptr)
        QWidget::setTabOrder(tabPredecessor, next);
    ensureWidgetVisible(next, 0, 0);
    if (focus)
        next->setFocus(Qt::OtherFocusReason);
}

void TopicList::FocusCurrent() {
    if (TopicButton* button = FindButton(current))
        button->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void TopicList::keyPressEvent(QKeyEvent* event) {
    TopicButton* button = FindButton(current);
    const int page = std::max(1, viewport()->height() / ButtonHeight - 1);
    int target = 0;
    bool moves = true;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current - 1;
        break;
    case Qt::Key_Down:
        target = current + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = int(ByTag.size()) - 1;
        break;
    case Qt::Key_PageUp:
        target = current - page;
        break;
    case Qt::Key_PageDown:
        target = current + page;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (button != nullptr)
            Q_EMIT TopicClicked(button);
        event->accept();
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        if (button != nullptr &&
            (event->key() == Qt::Key_Menu || (event->modifiers() & Qt::ShiftModifier))) {
            // Below the glyph, as a right click there would open it.
            Q_EMIT TopicMenuRequested(button, button->mapToGlobal(QPoint(8, button->height())));
            event->accept();
            return;
        }
        moves = false;
        break;
    case Qt::Key_Delete:
        if (button != nullptr)
            Q_EMIT TopicDeleteRequested(button);
        event->accept();
        return;
    default:
        moves = false;
        break;
    }
    if (moves) {
        if (button != nullptr)
            SetCurrent(target, true);
        event->accept();
        return;
    }
    event->ignore();
}

void TopicList::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    Q_EMIT NewOutOfSightChanged();
}

int TopicList::NewOutOfSight() const {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    int count = 0;
    for (TopicButton* button : ButtonList) {
        if (Topics.size() <= size_t(button->Tag) || Topics[size_t(button->Tag)].State != tsNew)
            continue;
        const int y = button->y();
        if (y < top || y + ButtonHeight > bottom)
            ++count;
    }
    return count;
}

QString TopicList::SpokenName(int index) const {
    if (index < 0 || size_t(index) >= Topics.size())
        return {};
    const TopicTable& topic = Topics[size_t(index)];
    QString spoken = ShownText(topic.Name).trimmed();
    switch (topic.State) {
    case tsNew:
        spoken += QStringLiteral(", new");
        break;
    case tsRead:
        spoken += QStringLiteral(", read");
        break;
    case tsFailed:
        spoken += topic.FailReason.empty()
                      ? QStringLiteral(", failed")
                      : QStringLiteral(", failed: ") + ShownText(topic.FailReason);
        break;
    default:
        break;
    }
    const TopicButton* button = FindButton(index);
    if (button != nullptr && button->Fetching())
        spoken += QStringLiteral(", checking");
    return spoken;
}

QString TopicList::SpokenDescription(int index) const {
    if (index < 0 || size_t(index) >= Topics.size())
        return {};
    return ShownText(Topics[size_t(index)].Url);
}

void TopicList::TellNameChanged(TopicButton* button) const {
    if (button == nullptr || !QAccessible::isActive())
        return;
    QAccessibleEvent event(button, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
