#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextDocument;
class QTextEdit;
class Monitor;
class TopicChange;

// "What changed": the readable text of a new topic's page with what was
// added marked (green background) and what was removed struck through
// (red), scrolled to the first change, with next and previous change, find,
// copy, "Open" and "Mark as read". It follows later changes of its topic
// while it is open, and closes when the topic is gone.
class ChangeWindow : public QWidget {
    Q_OBJECT
public:
    // `open` opens the topic as its button does.
    ChangeWindow(Monitor& monitor, int index, std::function<void(int index)> open,
                 QWidget* parent = nullptr);

    int Index() const { return index; }
    // Shows the topic's change as the monitor has it now.
    void Refresh();
    // Shows this change of the topic (null: none).
    void ShowChange(std::shared_ptr<const TopicChange> shown);

    // Lays the change out in `document`, its marks in colours readable on
    // `palette`'s page; gives where each changed passage starts, in order.
    static QList<int> Render(const TopicChange& change, QTextDocument& document,
                             const QPalette& palette);

    // The changed passages: where the next and previous from the cursor
    // start; false when there is none that way.
    bool NextChange();
    bool PreviousChange();
    bool Find(const QString& text);
    QTextEdit* View() const { return view; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void TopicStateChanged(int changed);
    void TopicsRebuilt();
    void GoTo(int position);
    void OpenClicked();
    void MarkReadClicked();

    Monitor& engine;
    int index;
    std::string url; // to know the topic again after a delete
    std::function<void(int)> open;
    // Kept while shown: the view points into its texts.
    std::shared_ptr<const TopicChange> change;
    QList<int> starts;
    QLabel* status = nullptr;
    QTextEdit* view = nullptr;
    QLineEdit* findText = nullptr;
};
