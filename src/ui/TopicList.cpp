#include "ui/TopicList.h"

#include "ui/FormStyle.h"
#include "ui/Pictures.h"
#include "ui/TopicButton.h"

#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>

namespace {

QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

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

TopicList::TopicList(TopicArray& topics, QWidget* parent) : QScrollArea(parent), Topics(topics) {
    setObjectName(QStringLiteral("ScrollBox1"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    verticalScrollBar()->setSingleStep(ButtonHeight);

    content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    content->setStyleSheet(FormStyle::FlatButtonStyle(QStringLiteral("TopicButton"), true));
    setWidget(content);
    UpdateContentSize();
}

int TopicList::CaptionColumns() const {
    int w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('W'));
    return w > 0 ? width() / w : 0;
}

QString TopicList::FillCaption(const QString& caption) const {
    int n = CaptionColumns();
    if (caption.size() > n)
        return caption;
    return caption + QString(n - caption.size() + 1, QLatin1Char(' '));
}

void TopicList::CreateTopicButton(int index) {
    if (index < 0 || size_t(index) >= Topics.size())
        return;
    const TopicTable& topic = Topics[size_t(index)];
    auto* button = new TopicButton(index, content);
    button->setGeometry(0, ButtonHeight * index, width(), ButtonHeight);
    button->setIconSize(QSize(16, 16));
    button->setText(FillCaption(FromBytes(topic.Name)));
    button->setToolTip(FromBytes(topic.Url));
    button->setToolTipDuration(5000);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &TopicButton::Entered, this, &TopicList::ButtonEntered);
    connect(button, &QPushButton::clicked, this, [this, button] { Q_EMIT TopicClicked(button); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
        Q_EMIT TopicMenuRequested(button, button->mapToGlobal(at));
    });
    UpdateContentSize();
    button->show();
}

void TopicList::BuildTopicButtons() {
    for (size_t i = 0; i < Topics.size(); ++i) {
        CreateTopicButton(int(i));
        ShowTopicState(int(i), Topics[i].State, true);
    }
}

void TopicList::ClearTopicButtons() {
    // Collect first, free afterwards: freeing changes the child list.
    const QList<TopicButton*> buttons = Buttons();
    for (TopicButton* button : buttons)
        delete button;
    UpdateContentSize();
}

bool TopicList::ShowTopicState(int index, uint8_t state, bool keepNew) {
    if (index < 0 || size_t(index) >= Topics.size())
        return false;
    TopicTable& topic = Topics[size_t(index)];
    TopicButton* button = FindButton(index);
    if (keepNew && topic.State == tsNew) {
        if (button)
            button->setIcon(Pictures::StateImage(Pictures::StateRed));
        return true;
    }
    topic.State = state;
    if (!button)
        return false;
    switch (state) {
    case tsRead:
        button->setIcon(Pictures::StateImage(Pictures::StateGreen));
        break;
    case tsNew:
        button->setIcon(Pictures::StateImage(Pictures::StateRed));
        break;
    case tsFailed:
        button->setIcon(Pictures::StateImage(Pictures::StateGrey));
        break;
    default:
        break; // no picture for other values: the glyph stays
    }
    button->update();
    return state == tsNew;
}

void TopicList::SetTopicFontColor(int index, const QColor& colour) {
    for (TopicButton* button : Buttons())
        if (button->Tag == index)
            button->SetFontColour(colour);
}

void TopicList::FitButtons() {
    UpdateContentSize();
    for (TopicButton* button : Buttons()) {
        button->resize(width(), ButtonHeight);
        button->setText(FillCaption(TrimCaption(button->text())));
    }
}

QList<TopicButton*> TopicList::Buttons() const {
    return content->findChildren<TopicButton*>(Qt::FindDirectChildrenOnly);
}

TopicButton* TopicList::FindButton(int index) const {
    TopicButton* found = nullptr;
    for (TopicButton* button : Buttons())
        if (button->Tag == index)
            found = button;
    return found;
}

void TopicList::UpdateContentSize() {
    int count = int(Buttons().size());
    content->resize(width(), std::max(0, count) * ButtonHeight);
}
