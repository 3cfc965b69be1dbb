#pragma once

#include <QLabel>

// One line of outside text (a file name, a path) that never pushes its neighbours out of a layout: when it does not
// fit, it shows its start and its end with "…" in the middle, so a long path stays recognisable, and the whole text
// is always its tool tip. UiHelpers::setTextKey sets it like any label.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QString m_fullText;
};
