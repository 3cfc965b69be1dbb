#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Keeps the keyboard inside a panel laid over the rest of its window (a tour, a menu, a sheet) while the panel shows:
// Tab and Shift+Tab (and the arrows on its buttons) go round the panel's controls, and focus that lands outside the
// panel (on a control behind it, as when the focused control was hidden) comes back to the panel's start control. The
// panel takes the focus when it shows, and gives it back to the control that had it before when it hides with the focus
// inside. Of panels shown one over another, the one shown last holds the keyboard. A panel given a way out has Escape
// take it, ahead of any Escape shortcut of the window (a drop-down list closes on Escape, whatever the page behind does
// with it).
class FocusTrap : public QObject
{
public:
    // start names the control the focus comes to; none (or a hidden or disabled one): the panel's first control.
    // escape, when given, is what Escape does while the panel holds the keyboard.
    explicit FocusTrap(QWidget* panel, std::function<QWidget*()> start = {}, std::function<void()> escape = {});
    ~FocusTrap() override;

    // The controls of the panel that Tab reaches now, in the window's focus order.
    static QList<QWidget*> controls(const QWidget* panel);
    // Moves the focus to the next (or previous) of the panel's controls, round from the last to the first; false when
    // the panel has none.
    static bool moveWithin(const QWidget* panel, bool next);
    void focusStart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void panelShown();
    void panelHidden();
    void focusChanged(QWidget* old, QWidget* now);
    // True for the trap of the panel shown last among those that show.
    bool holdsKeyboard() const;

    QWidget* m_panel;
    std::function<QWidget*()> m_start;
    std::function<void()> m_escape;
    QPointer<QWidget> m_before;
    bool m_watching = false;
    // Traps whose panels show, in the order they were shown.
    static QList<FocusTrap*> s_shown;
};
