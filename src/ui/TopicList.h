#pragma once

#include "topics/TopicTable.h"

#include <QList>
#include <QScrollArea>

#include <cstdint>

class TopicButton;

// The main window's scroll box of topic buttons (ScrollBox1): one flat
// button per topic, 16 pixels high, stacked in table order. A button's tag is
// its topic's position; its glyph shows the topic's state and its caption
// colour whether a worker is fetching it.
class TopicList : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int ButtonHeight = 16;

    explicit TopicList(TopicArray& topics, QWidget* parent = nullptr);

    // Creates the button of the topic at `index`, captioned from the table.
    void CreateTopicButton(int index);
    // One button per topic, each showing its topic's state.
    void BuildTopicButtons();
    // Frees every topic button; the table is not touched.
    void ClearTopicButtons();
    // Stores `state` in the topic (unless keepNew and the topic is new) and
    // shows its square. True when the topic is new after the call and has a
    // button.
    bool ShowTopicState(int index, uint8_t state, bool keepNew);
    void SetTopicFontColor(int index, const QColor& colour);
    // The list's part of a resize: every button as wide as the list, its
    // caption trimmed and filled again.
    void FitButtons();

    // The caption fill: a caption of at most n characters, n being the list's
    // width in "W"s, is padded with blanks to n + 1 characters.
    QString FillCaption(const QString& caption) const;
    int CaptionColumns() const;

    // The topic buttons in creation order.
    QList<TopicButton*> Buttons() const;
    // The last button whose tag is `index`, or nullptr.
    TopicButton* FindButton(int index) const;

Q_SIGNALS:
    void TopicClicked(TopicButton* button);
    void TopicMenuRequested(TopicButton* button, const QPoint& globalPos);
    void ButtonEntered();

private:
    void UpdateContentSize();

    TopicArray& Topics;
    QWidget* content = nullptr;
};
