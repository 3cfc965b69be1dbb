/*
 * Keeps keyboard focus inside a panel by watching events. A filter on the panel sees it show and
 * hide; while it shows, a second filter on the application sees keys before the focused control
 * does. Traps whose panels show share the list s_shown, and only the last one in it acts, so
 * hiding the top panel hands the keyboard to the one beneath. A trap is a child of its panel and
 * is destroyed with it. All of this belongs to the GUI thread.
 */
#include "uikit/overlay/FocusTrap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// A control with a focus proxy is left out, since focus given to it would land on the proxy
// instead.
bool takesTabFocus(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisible()
        && widget->isEnabled();
}

} // namespace

QList<FocusTrap*> FocusTrap::s_shown;

FocusTrap::FocusTrap(QWidget* panel, std::function<QWidget*()> start, std::function<void()> escape)
    : QObject(panel)
    , m_panel(panel)
    , m_start(std::move(start))
    , m_escape(std::move(escape))
{
    panel->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FocusTrap::focusChanged);
    // A panel already on screen sends no further Show event, so its trap has to start at once.
    if (panel->isVisible())
        panelShown();
}

FocusTrap::~FocusTrap()
{
    // Without this the shared list would keep a dangling pointer, which holdsKeyboard of another
    // trap would read.
    s_shown.removeAll(this);
}

bool FocusTrap::holdsKeyboard() const
{
    return !s_shown.isEmpty() && s_shown.last() == this && m_panel->isVisible();
}

QList<QWidget*> FocusTrap::controls(const QWidget* panel)
{
    QList<QWidget*> found;
    // The focus chain is a ring through the whole window, so one round from the window back to
    // itself meets its controls in Tab order. isAncestorOf is false for the panel itself, which is
    // therefore not listed.
    QWidget* first = panel->window();
    QWidget* widget = first;
    do {
        if (panel->isAncestorOf(widget) && takesTabFocus(widget))
            found << widget;
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    return found;
}

bool FocusTrap::moveWithin(const QWidget* panel, bool next)
{
    const QList<QWidget*> all = controls(panel);
    if (all.isEmpty())
        return false;
    const qsizetype at = all.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : all.size() - 1;
    else
        to = (at + (next ? 1 : all.size() - 1)) % all.size();
    all.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void FocusTrap::focusStart()
{
    QWidget* start = m_start ? m_start() : nullptr;
    if (!start || !start->isVisible() || !start->isEnabled()) {
        const QList<QWidget*> all = controls(m_panel);
        start = all.isEmpty() ? nullptr : all.first();
    }
    if (start)
        start->setFocus(Qt::OtherFocusReason);
}

void FocusTrap::panelShown()
{
    QWidget* focused = QApplication::focusWidget();
    // Focus already inside the panel is not recorded, as it is no place to return to. With no
    // focused widget in the application, say while it is inactive, the window's own remembered one
    // is used.
    if (!focused || !m_panel->isAncestorOf(focused))
        m_before = focused ? focused : m_panel->window()->focusWidget();
    // Removing first moves a trap that is already listed to the end and keeps it from being listed
    // twice.
    s_shown.removeAll(this);
    s_shown.append(this);
    if (!m_watching) {
        // Tab reaches the focused control first; the application sees it before.
        qApp->installEventFilter(this);
        m_watching = true;
    }
    focusStart();
}

void FocusTrap::panelHidden()
{
    s_shown.removeAll(this);
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
    // Runs before the window moves the focus on from a hidden control: it goes back where it came from instead.
    QWidget* focused = m_panel->window()->focusWidget();
    // Focus that has already left the panel is not pulled back, so a second call for the same Hide
    // event changes nothing once the focus has returned.
    if (focused && m_panel->isAncestorOf(focused) && m_before && m_before->isVisible() && m_before->isEnabled())
        m_before->setFocus(Qt::OtherFocusReason);
}

void FocusTrap::focusChanged(QWidget*, QWidget* now)
{
    // A null widget means the application lost the focus, and another window, such as a dialog,
    // may keep it.
    if (!now || !holdsKeyboard() || now->window() != m_panel->window() || m_panel->isAncestorOf(now))
        return;
    focusStart();
}

bool FocusTrap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel) {
        if (event->type() == QEvent::Show)
            panelShown();
        else if (event->type() == QEvent::Hide)
            panelHidden();
        // Show and Hide are only observed; the panel must still receive them.
        return false;
    }
    // Qt sends ShortcutOverride ahead of KeyPress to ask whether the focused control wants the
    // key.
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((event->type() != QEvent::KeyPress && !override) || !holdsKeyboard())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Control and Alt combinations are left to the application's shortcuts.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !m_panel->isAncestorOf(focused))
        return false;
    if (key->key() == Qt::Key_Escape && m_escape) {
        // Accepting the override keeps the window's Escape shortcut from taking the key; the press then comes here.
        if (override)
            key->accept();
        else
            m_escape();
        return true;
    }
    // Acting here as well would move the focus twice for a single key press.
    if (override)
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
        return moveWithin(m_panel, !(key->modifiers() & Qt::ShiftModifier));
    // Qt commonly reports Shift+Tab as this key of its own.
    case Qt::Key_Backtab:
        return moveWithin(m_panel, false);
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Left:
        // A button moves the focus with the arrows as with Tab; other controls use them for themselves.
        if (!qobject_cast<QAbstractButton*>(focused))
            return false;
        return moveWithin(m_panel, key->key() == Qt::Key_Down || key->key() == Qt::Key_Right);
    default:
        return false;
    }
}
