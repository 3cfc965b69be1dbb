#pragma once

#include "uikit/AlertPresenter.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AlertDialog;
}

class QPushButton;

// The application's alert: a title, a message and its buttons in the look of the other dialogs, centred over the
// window it belongs to. The first button is the default (Enter); Tab moves between the buttons; Escape and the
// window's close button give the alert's escape answer, and do nothing when it has none.
class AlertDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AlertDialog(const AlertPresenter::Alert& alert, QWidget* parent = nullptr);
    ~AlertDialog() override;

    // The index of the button chosen; -1 while none is.
    int answer() const { return m_answer; }
    // The buttons in the alert's order (the first one is the default).
    QList<QPushButton*> buttons() const { return m_buttons; }

    // The alert's escape answer: its escapeButton, or its only button.
    static int escapeAnswer(const AlertPresenter::Alert& alert);

public Q_SLOTS:
    void reject() override;

private:
    void choose(int index);

    std::unique_ptr<Ui::AlertDialog> m_ui;
    QList<QPushButton*> m_buttons;
    int m_escapeAnswer = -1;
    int m_answer = -1;
};
