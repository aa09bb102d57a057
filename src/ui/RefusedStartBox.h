#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Tells the user why this start of the program ends at once: a running
// Postwarden could not be reached (another one holds the topic file, or it
// did not answer). The address the start was handed, if any, is shown in a
// read-only field, selected, so that it can be copied and is not lost. An
// ordinary window with a title bar, kept on top: it is all this start shows.
class RefusedStartBox : public QDialog {
    Q_OBJECT
public:
    RefusedStartBox(const QString& reason, const QString& url, QWidget* parent = nullptr);

    QLabel* Reason = nullptr;
    QLineEdit* Url = nullptr; // null when no address was handed over
    QPushButton* OkButton = nullptr;
};
