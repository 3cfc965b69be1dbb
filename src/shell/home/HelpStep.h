#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

// One step of a help tour: its text, and the controls of the dashboard its cut-outs frame (each cut-out is the
// bounding box of the named controls).
class HelpStep : public QWidget
{
    Q_OBJECT

public:
    HelpStep(const QString& titleKey, const QString& textKey, QWidget* parent = nullptr);

    QStringList maskTargets;
    QStringList maskTargets2;
    bool mergeTop = false;
    bool mergeBottom = false;
    bool darkerBackground = false;
    // The Next button reads dark on this step.
    bool nextButtonDark = false;

private:
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
};
