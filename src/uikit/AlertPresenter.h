#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Shows modal alerts. The application shows AlertDialog over its active window; tests install a presenter that records
// and answers.
class AlertPresenter
{
public:
    struct Alert
    {
        QString title;
        QString message;
        QStringList buttons; // in order; the answer is the index of the one chosen
        // The answer Escape and closing the window give (the button that leaves things as they are); -1 for an
        // alert that must be answered with a button, unless it has only one.
        int escapeButton = -1;
    };

    virtual ~AlertPresenter() = default;
    // Blocks until answered; runs on the GUI thread.
    virtual int runModal(const Alert& alert) = 0;

    static AlertPresenter& instance();
    static void setInstance(std::unique_ptr<AlertPresenter> presenter);
};

class MessageBoxAlertPresenter : public AlertPresenter
{
public:
    int runModal(const Alert& alert) override;
};
