#include "ui/TopicList.h"

#include "ui/Pictures.h"
#include "ui/TopicButton.h"
#include "ui/WidgetText.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollBar>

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
    if (CreateButton(index, CaptionColumns()))
        UpdateContentSize();
}

TopicButton* TopicList::CreateButton(int index, int columns) {
    if (index < 0 || size_t(index) >= Topics.size())
        return nullptr;
    const TopicTable& topic = Topics[size_t(index)];
    auto* button = new TopicButton(index, content);
    button->setGeometry(0, ButtonHeight * index, ButtonWidth(), ButtonHeight);
    button->setIconSize(QSize(16, 16));
    button->setText(FillCaption(ShownText(topic.Name), columns));
    button->setToolTip(HintText(index));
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
}

void TopicList::ClearTopicButtons() {
    // Forget first, free afterwards: nothing may find a button being freed.
    const QList<TopicButton*> buttons = std::exchange(ButtonList, {});
    ByTag.clear();
    SharedTags = false;
    for (TopicButton* button : buttons)
        delete button;
    UpdateContentSize();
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

void TopicList::RefreshHint(int index) {
    TopicButton* button = FindButton(index);
    if (!button)
        return;
    // Most ticks leave a hint as it was; only a change is worth telling.
    const QString hint = HintText(index);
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
}

void TopicList::SetTopicFontColor(int index, const QColor& colour) {
    if (!SharedTags) {
        if (TopicButton* button = FindButton(index))
            button->SetFontColour(colour);
        return;
    }
    for (TopicButton* button : ButtonList)
        if (button->Tag == index)
            button->SetFontColour(colour);
}

void TopicList::FitButtons() {
    UpdateContentSize();
    const int columns = CaptionColumns();
    for (TopicButton* button : ButtonList) {
        button->resize(ButtonWidth(), ButtonHeight);
        button->setText(FillCaption(TrimCaption(button->text()), columns));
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
    }
    return QScrollArea::viewportEvent(event);
}
