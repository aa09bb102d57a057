/*
 * Shows what changed on one topic's page, and lets the user step through the changes, search, copy
 * the text, open the topic and mark it read. Refresh asks the monitor for the topic's change,
 * ShowChange keeps it and sets the title and status line, and Render lays it out and returns the
 * positions where changes begin. Those positions belong to the document as last rendered, so they
 * are replaced or cleared whenever the document is. The view's text cursor serves as the current
 * place: stepping and searching both start from it and move it.
 */
#include "ui/ChangeWindow.h"

#include "change/TopicChange.h"
#include "engine/Monitor.h"
#include "ui/FormStyle.h"
#include "ui/WidgetText.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The marks, for a light page and for a dark one; their texts are made
// readable on whatever the palette gives.
const QColor AddedBackground(198, 239, 206);
const QColor AddedBackgroundOnDark(31, 90, 50);
const QColor RemovedColour(192, 0, 0);
const QColor RemovedColourOnDark(255, 140, 140);

QPushButton* Button(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The window deletes itself when closed, so it has to be created with new. The address is copied
// here because a position alone cannot identify the topic after the table is rebuilt. The first
// Refresh comes last, when the widgets it fills exist and a change reported from then on is heard.
ChangeWindow::ChangeWindow(Monitor& monitor, int topic, std::function<void(int)> opener,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), engine(monitor), index(topic), open(std::move(opener)) {
    setObjectName(QStringLiteral("ChangeWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);
    if (index >= 0 && size_t(index) < engine.Topics().size())
        url = engine.Topics()[size_t(index)].Url;

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("ChangeStatus"));
    status->setWordWrap(true);
    view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("ChangeView"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* previous = Button(QStringLiteral("PreviousChange"), QStringLiteral("Previous"), this);
    auto* next = Button(QStringLiteral("NextChange"), QStringLiteral("Next"), this);
    findText = new QLineEdit(this);
    findText->setObjectName(QStringLiteral("FindText"));
    findText->setPlaceholderText(QStringLiteral("Find"));
    auto* find = Button(QStringLiteral("FindButton"), QStringLiteral("Find"), this);
    auto* copy = Button(QStringLiteral("CopyButton"), QStringLiteral("Copy"), this);
    auto* openButton = Button(QStringLiteral("OpenButton"), QStringLiteral("Open"), this);
    auto* read = Button(QStringLiteral("MarkReadButton"), QStringLiteral("Mark as read"), this);

    auto* tools = new QHBoxLayout;
    tools->addWidget(previous);
    tools->addWidget(next);
    tools->addWidget(findText, 1);
    tools->addWidget(find);
    auto* actions = new QHBoxLayout;
    actions->addWidget(copy);
    actions->addStretch(1);
    actions->addWidget(openButton);
    actions->addWidget(read);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addLayout(tools);
    layout->addWidget(view, 1);
    layout->addLayout(actions);

    connect(previous, &QPushButton::clicked, this, &ChangeWindow::PreviousChange);
    connect(next, &QPushButton::clicked, this, &ChangeWindow::NextChange);
    connect(find, &QPushButton::clicked, this, [this] { Find(findText->text()); });
    connect(findText, &QLineEdit::returnPressed, this, [this] { Find(findText->text()); });
    connect(copy, &QPushButton::clicked, this, [this] {
        // The selection, or the whole page when nothing is selected.
        const QString selected = view->textCursor().selectedText();
        QApplication::clipboard()->setText(selected.isEmpty() ? view->toPlainText() : selected);
    });
    connect(openButton, &QPushButton::clicked, this, &ChangeWindow::OpenClicked);
    connect(read, &QPushButton::clicked, this, &ChangeWindow::MarkReadClicked);
    // The signal comes for any topic; only this window's own one leads to a new layout, which
    // would otherwise move the reader's cursor for nothing.
    connect(&engine, &Monitor::TopicChangeReady, this, [this](int changed) {
        if (changed == index)
            Refresh();
    });
    connect(&engine, &Monitor::TopicStateChanged, this, &ChangeWindow::TopicStateChanged);
    connect(&engine, &Monitor::TopicEdited, this, &ChangeWindow::TopicStateChanged);
    connect(&engine, &Monitor::TopicsRebuilt, this, &ChangeWindow::TopicsRebuilt);
    Refresh();
}

// Fills the document piece by piece and returns where each run of changed text begins. For the
// pieces same "abc", removed "de", added "fgh", same "i", added "j" the result is 3 and 9: the
// removed and added text in the middle count as one change.
QList<int> ChangeWindow::Render(const TopicChange& change, QTextDocument& document,
                                const QPalette& palette) {
    document.clear();
    QTextCursor cursor(&document);
    const QColor page = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // The page counts as dark when white stands out from it more than black does, so the palette's
    // actual base colour decides.
    const bool dark = FormStyle::ContrastRatio(Qt::white, page) >
                      FormStyle::ContrastRatio(Qt::black, page);
    QTextCharFormat same;
    QTextCharFormat added;
    const QColor addedGround = dark ? AddedBackgroundOnDark : AddedBackground;
    added.setBackground(addedGround);
    added.setForeground(FormStyle::ReadableText(text, addedGround));
    QTextCharFormat removed;
    // Removed text gets no background of its own, so its colour is made readable against the page,
    // while added text is measured against its green.
    removed.setForeground(
        FormStyle::ReadableText(dark ? RemovedColourOnDark : RemovedColour, page));
    removed.setFontStrikeOut(true);
    QList<int> starts;
    bool inChange = false;
    for (const ChangePiece& piece : change.Pieces) {
        // Skipped before inChange is touched, so an empty unchanged piece between removed and
        // added text does not split one change into two.
        if (piece.Text.empty())
            continue;
        const bool changed = piece.Kind != ChangeKind::Same;
        // Removed text next to added text is one change.
        if (changed && !inChange)
            starts << cursor.position();
        inChange = changed;
        // Inserting moves the cursor to the end of the new text. Starts are therefore counted in
        // the document's characters, not in the stored bytes, whose number can differ once they
        // are converted.
        cursor.insertText(FromBytes(std::string(piece.Text)),
                          piece.Kind == ChangeKind::Added     ? added
                          : piece.Kind == ChangeKind::Removed ? removed
                                                              : same);
    }
    return starts;
}

void ChangeWindow::Refresh() {
    const bool known = index >= 0 && size_t(index) < engine.Topics().size();
    ShowChange(known ? engine.SharedChange(index) : nullptr);
}

// A null change is allowed and leaves the view empty; the topic's state then picks the message.
// The change is kept so that a new palette can lay it out again without asking the monitor.
void ChangeWindow::ShowChange(std::shared_ptr<const TopicChange> shown) {
    const bool known = index >= 0 && size_t(index) < engine.Topics().size();
    const QString name = known ? ShownText(engine.Topics()[size_t(index)].Name) : QString();
    setWindowTitle(QStringLiteral("What changed - ") + name);
    change = std::move(shown);
    if (!change || !change->HasChanges()) {
        view->clear();
        starts.clear();
        status->setText(known && engine.Topics()[size_t(index)].State == tsNew
                            ? QStringLiteral("What changed on this page is not known.")
                            : QStringLiteral("Nothing is new on this page since you read it."));
        return;
    }
    starts = Render(*change, *view->document(), palette());
    // The number shown is that of runs, not of pieces: text replaced in one place counts once.
    status->setText(change->Throughout
                        ? QStringLiteral("The page changed throughout.")
                        : QStringLiteral("%1 changes; added text is marked green, removed text "
                                         "is struck through.")
                              .arg(starts.size()));
    if (!starts.isEmpty())
        GoTo(starts.front());
}

void ChangeWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another theme: the marks are laid out again in its colours, the
    // cursor where it was.
    if (event->type() == QEvent::PaletteChange && change && change->HasChanges()) {
        // Render clears the document and the cursor's place with it, so the position is read
        // first. It stays valid afterwards because the same pieces give the same text.
        const int at = view->textCursor().position();
        starts = Render(*change, *view->document(), palette());
        GoTo(at);
    }
}

void ChangeWindow::GoTo(int position) {
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

// Looks for the first start strictly after the cursor, since a jump leaves the cursor on a start.
// With starts 3 and 9, a cursor at 3 goes to 9; at 9 nothing moves and the result is false,
// without wrapping round.
bool ChangeWindow::NextChange() {
    const int at = view->textCursor().position();
    for (int start : starts) {
        if (start > at) {
            GoTo(start);
            return true;
        }
    }
    return false;
}

// Walks the starts from the last to the first. With starts 3 and 9, a cursor at 5, inside the
// first change, goes back to 3, the beginning of that same change.
bool ChangeWindow::PreviousChange() {
    const int at = view->textCursor().position();
    for (auto it = starts.crbegin(); it != starts.crend(); ++it) {
        if (*it < at) {
            GoTo(*it);
            return true;
        }
    }
    return false;
}

bool ChangeWindow::Find(const QString& text) {
    if (text.isEmpty())
        return false;
    // A match is left selected, so the next search for the same text carries on behind it.
    if (view->find(text))
        return true;
    // From the top once more.
    view->moveCursor(QTextCursor::Start);
    return view->find(text);
}

void ChangeWindow::TopicStateChanged(int changed) {
    if (changed == index && isVisible())
        setWindowTitle(QStringLiteral("What changed - ") +
                       ShownText(engine.Topics()[size_t(index)].Name));
}

void ChangeWindow::TopicsRebuilt() {
    // Positions moved: find the topic again by its address, or close.
    for (int i = 0; i < int(engine.Topics().size()); ++i) {
        // Removing an earlier record moves this topic down by exactly one, say from 5 to 4, and
        // removing a later one leaves it in place. The same address at any other position is taken
        // to be a different topic.
        if (engine.Topics()[size_t(i)].Url == url && (i == index || i == index - 1)) {
            index = i;
            Refresh();
            return;
        }
    }
    close();
}

void ChangeWindow::OpenClicked() {
    // The opener may be empty, and calling an empty std::function throws.
    if (open)
        open(index);
    Refresh();
}

void ChangeWindow::MarkReadClicked() {
    if (index >= 0 && size_t(index) < engine.Topics().size())
        engine.MarkRead(index);
    Refresh();
}
