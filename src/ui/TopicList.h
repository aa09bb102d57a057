#pragma once

#include "topics/TopicTable.h"

#include <QIcon>
#include <QList>
#include <QScrollArea>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TopicButton;

// The main window's scroll box of topic buttons (ScrollBox1): one flat
// button per topic, 16 pixels high, stacked in table order. A button's tag is
// its topic's position; its glyph shows the topic's state and its caption
// colour whether a worker is fetching it.
class TopicList : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int ButtonHeight = 16;

    explicit TopicList(const TopicArray& topics, QWidget* parent = nullptr);

    // Creates the button of the topic at `index`, captioned from the table.
    void CreateTopicButton(int index);
    // One button per topic, each showing its topic's state.
    void BuildTopicButtons();
    // The buttons of `count` topics appended at `first` at once (an
    // import): the list is built anew, which for thousands of topics is
    // far quicker than adding a button at a time to a shown list.
    void CreateTopicButtons(int first, int count);
    // Frees every topic button; the table is not touched.
    void ClearTopicButtons();
    // Shows the square of the topic's state on its button, if it has one.
    // The state itself is set by the monitor.
    void ShowTopicState(int index);
    void SetTopicFontColor(int index, const QColor& colour);
    // The hint of a topic's button: its URL and, while the topic is grey,
    // below it why the last check failed; then the note, if any.
    QString HintText(int index) const;
    // Lines the window adds below a topic's hint (what is new on the page,
    // why it could not be opened); empty for none.
    void SetHintNote(std::function<QString(int index)> note);
    // The hint a button shows: HintText, after the topic's full name when
    // the caption is cut.
    QString HintFor(const TopicButton* button) const;
    // Puts the hint of the topic's button in line with the table.
    void RefreshHint(int index);
    // The list's part of a resize: every button as wide as the list beside
    // its vertical bar, when that shows, its caption trimmed and filled again.
    void FitButtons();

    // The caption fill: a caption of at most n characters, n being the list's
    // width in "W"s, is padded with blanks to n + 1 characters.
    QString FillCaption(const QString& caption) const;
    static QString FillCaption(const QString& caption, int columns);
    int CaptionColumns() const;

    // What a screen reader says for a topic's button: its name and its state
    // in words ("new", "read", "failed: <reason>"), and the address.
    QString SpokenName(int index) const;
    QString SpokenDescription(int index) const;

    // The keyboard's place in the list: the current button is the one that
    // takes the focus; -1 while the list is empty.
    int CurrentIndex() const { return current; }
    // Makes the topic's button the current one, scrolled into view, and
    // gives it the focus when `focus`.
    void SetCurrent(int index, bool focus);
    // The widget before the current button in the window's Tab order.
    void SetTabPredecessor(QWidget* widget) { tabPredecessor = widget; }
    // Gives the focus to the current button, or to the list while it is empty.
    void FocusCurrent();
    // New topics whose buttons lie outside the visible part of the list.
    int NewOutOfSight() const;
    // The line the empty list shows.
    static QString EmptyHint();

    // The topic buttons in creation order. The list owns them: only
    // ClearTopicButtons frees one.
    const QList<TopicButton*>& Buttons() const;
    // The last button whose tag is `index`, or nullptr.
    TopicButton* FindButton(int index) const;

Q_SIGNALS:
    void TopicClicked(TopicButton* button);
    void TopicMenuRequested(TopicButton* button, const QPoint& globalPos);
    void ButtonEntered();
    // Delete on the current button.
    void TopicDeleteRequested(TopicButton* button);
    // Scrolling or a state change moved new topics into or out of sight.
    void NewOutOfSightChanged();

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The list's width, less the vertical bar's while that shows.
    int ButtonWidth() const;
    void UpdateContentSize();
    // CreateTopicButton without the content size, for building many.
    TopicButton* CreateButton(int index, int columns);
    // The square of `state` on the topic's button; other values leave it.
    void PaintState(int index, uint8_t state);
    // The list itself takes the focus only while it has no button to give it to.
    void UpdateFocusPolicy();
    // The topic's spoken name changed: a screen reader hears the new one.
    void TellNameChanged(TopicButton* button) const;
    bool FocusIsInList() const;

    const TopicArray& Topics;
    QWidget* content = nullptr;
    // The buttons by creation order and, for the lookups of every tick, the
    // last one created for each topic position. Only a list built twice
    // without a clear holds two buttons of one topic (SharedTags).
    QList<TopicButton*> ButtonList;
    std::vector<TopicButton*> ByTag;
    bool SharedTags = false;
    int current = -1;
    QWidget* tabPredecessor = nullptr;
    std::array<QIcon, 3> StateIcons; // by Pictures::StateImageIndex
    std::function<QString(int index)> hintNote;
};
