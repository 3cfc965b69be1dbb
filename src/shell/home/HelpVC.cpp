/*
 * Runs a help tour of up to four steps over the dashboard: a HelpView beneath that receives the
 * cut-outs, and a bubble above it with the texts, buttons and page dots. Steps are added with
 * setStep before the first show, which picks the opening step. Each move then goes through a
 * showStep method: makeVisible switches the page and places the cut-outs, the buttons are
 * adjusted, and placeBubble sets the bubble beside the framed controls. The current step is not
 * stored but read back from which page is visible.
 */
#include "shell/home/HelpVC.h"

#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "shell/home/HelpStep.h"
#include "shell/home/HelpView.h"
#include "uikit/Theme.h"
#include "uikit/alert/LinkOpener.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/overlay/FocusTrap.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The fallback serves when the theme has no colour of that name, so the style sheets built here
// still get one.
QColor themeColor(const char* name, Qt::GlobalColor fallback)
{
    return Theme::color(QLatin1String(name)).value_or(QColor(fallback));
}

// The bubble's buttons are the kit's outlined buttons: their title colour follows the step (Text1 or Text2).
BoxButton* makeButton(const QString& objectName, const QString& key, QWidget* parent)
{
    auto* button = new BoxButton(parent);
    button->setObjectName(objectName);
    button->setTitleString(LocalString::forKey(key));
    button->setFillColor(QStringLiteral("BtnBackground2"));
    button->setHoverColor(QStringLiteral("BtnBackground2hover"));
    button->setBorderColor(QStringLiteral("BtnBorder2"));
    button->setBorderWidth(1.0);
    button->setDefaultTitleColor(QStringLiteral("BtnForeground2"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

HelpVC::HelpVC(QWidget* parent)
    : QWidget(parent)
    , m_rootView(new HelpView(this))
    , m_bubble(new QFrame(this))
    , m_stepsArea(new QWidget(m_bubble))
{
    setObjectName(QStringLiteral("HelpVC"));
    m_bubble->setObjectName(QStringLiteral("helpBubble"));
    m_bubble->setStyleSheet(QStringLiteral("#helpBubble { background: %1; border-radius: 8px; }"
                                           "#helpStepTitleLabel { font-weight: bold; font-size: 15px; color: %2; }"
                                           "#helpStepTextLabel { color: %3; }")
                                .arg(themeColor("ContextMenuBackground", Qt::white).name(),
                                    themeColor("Text1", Qt::black).name(), themeColor("Text3", Qt::darkGray).name()));
    m_bubble->setAttribute(Qt::WA_StyledBackground);
    // The layout attaches itself to m_stepsArea; setStep fetches it from there.
    new QVBoxLayout(m_stepsArea);
    m_stepsArea->layout()->setContentsMargins(0, 0, 0, 0);

    m_btnClose = makeButton(QStringLiteral("btnClose"), QStringLiteral("Help_Close"), m_bubble);
    m_btnBack = makeButton(QStringLiteral("btnBack"), QStringLiteral("Help_Back"), m_bubble);
    m_btnNext = makeButton(QStringLiteral("btnNext"), QStringLiteral("Help_Next"), m_bubble);
    m_btnFinish = makeButton(QStringLiteral("btnFinish"), QStringLiteral("Help_Finish"), m_bubble);
    // Enter goes on through the tour; Escape (the dashboard's) closes it.
    m_btnNext->setDefault(true);
    m_btnFinish->setDefault(true);

    auto* buttons = new QHBoxLayout;
    m_dots = new QHBoxLayout;
    m_dots->setSpacing(4);
    for (int n = 0; n < 4; ++n) {
        auto* dot = new QPushButton(m_bubble);
        dot->setObjectName(QStringLiteral("paginationBtn%1").arg(n + 1));
        dot->setFixedSize(10, 10);
        dot->setCheckable(true);
        dot->setCursor(Qt::PointingHandCursor);
        // The keyboard goes through the tour with Next and Back.
        dot->setFocusPolicy(Qt::NoFocus);
        dot->setAccessibleName(QString::number(n + 1));
        dot->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 5px; background: %1; border: none; }"
                           "QPushButton:checked { background: %2; }")
                .arg(themeColor("Border2", Qt::lightGray).name(), themeColor("BtnBackground1", Qt::blue).name()));
        // A dot stays hidden until setStep fills its position, so a three-step tour shows three
        // dots.
        dot->hide();
        m_pagination[n] = dot;
        m_dots->addWidget(dot);
        // Steps count from 1 and the arrays from 0, hence n + 1 here and n - 1 elsewhere.
        connect(dot, &QPushButton::clicked, this, [this, n]() { showStep(n + 1); });
    }
    buttons->addWidget(m_btnClose);
    buttons->addStretch();
    buttons->addLayout(m_dots);
    buttons->addStretch();
    buttons->addWidget(m_btnBack);
    buttons->addWidget(m_btnNext);
    buttons->addWidget(m_btnFinish);
    auto* layout = new QVBoxLayout(m_bubble);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(14);
    layout->addWidget(m_stepsArea);
    layout->addLayout(buttons);

    // While the tour shows, the keyboard stays in it: nothing behind the dimming can be reached.
    m_focusTrap = new FocusTrap(this, [this]() -> QWidget* {
        return m_btnNext->isVisibleTo(m_bubble) ? m_btnNext->button() : m_btnFinish->button();
    });

    connect(m_btnClose, &BoxButton::clicked, this, &HelpVC::close);
    connect(m_btnFinish, &BoxButton::clicked, this, &HelpVC::close);
    connect(m_btnNext, &BoxButton::clicked, this, &HelpVC::clickBtnNext);
    connect(m_btnBack, &BoxButton::clicked, this, &HelpVC::clickBtnBack);
}

QPushButton* HelpVC::btnClose() const
{
    return m_btnClose->button();
}

QPushButton* HelpVC::btnBack() const
{
    return m_btnBack->button();
}

QPushButton* HelpVC::btnNext() const
{
    return m_btnNext->button();
}

QPushButton* HelpVC::btnFinish() const
{
    return m_btnFinish->button();
}

// Takes ownership of the step through the new parent. n must be 1 to 4, and step must not be null.
// The page stays hidden until makeVisible chooses it.
void HelpVC::setStep(int n, HelpStep* step)
{
    step->setParent(m_stepsArea);
    m_stepsArea->layout()->addWidget(step);
    step->hide();
    m_steps[n - 1] = step;
    m_pagination[n - 1]->show();
}

// Null for an unused position and also for a number out of range, so the 0 that visibleStep
// returns for "none" can be passed in directly.
HelpStep* HelpVC::step(int n) const
{
    return n >= 1 && n <= 4 ? m_steps[n - 1].data() : nullptr;
}

// Tests visibility relative to m_stepsArea, so the answer holds even while the tour itself is not
// on screen.
int HelpVC::visibleStep() const
{
    for (int n = 1; n <= 4; ++n) {
        if (step(n) && step(n)->isVisibleTo(m_stepsArea))
            return n;
    }
    return 0;
}

QPushButton* HelpVC::paginationButton(int n) const
{
    return m_pagination[n - 1];
}

// The opening step is chosen once, on the first show made by the program. A later show, or one
// from the window system such as restoring a minimised window, keeps the current step and only
// places the cut-outs again.
void HelpVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_started) {
        m_started = true;
        viewWillAppear();
    }
    placeMasks();
}

void HelpVC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The dimming view is in no layout, so it has to follow the size by hand, before the cut-outs
    // are placed on it.
    m_rootView->setGeometry(rect());
    placeMasks();
}

// With firstSlideOnlyAfterInstall set, step 1 opens the tour only on the first run, and only until
// the store notes that it was shown; otherwise the tour opens at step 2. Other tours do not
// consult the store's note.
void HelpVC::viewWillAppear()
{
    auto& store = AppStorageManager::sharedManager();
    if (firstSlideOnlyAfterInstall)
        m_dontShowFirstSlide = store.dontShowFirstSlideInFristStep;
    const bool firstRun = !store.notFirstRun();
    if (!m_dontShowFirstSlide && (!firstSlideOnlyAfterInstall || firstRun)) {
        showStep1();
        if (firstSlideOnlyAfterInstall && firstRun) {
            m_dontShowFirstSlide = true;
            store.dontShowFirstSlideInFristStep = true;
        }
        return;
    }
    // showStep2 has to come first, because it shows Back while the first dot is still visible.
    // Hiding the dot afterwards also marks the first slide as skipped, which showStep2 reads when
    // the user returns to it.
    showStep2();
    m_pagination[0]->hide();
    m_btnBack->hide();
}

void HelpVC::showStep(int n)
{
    switch (n) {
    case 1:
        return showStep1();
    case 2:
        return showStep2();
    case 3:
        return showStep3();
    default:
        return showStep4();
    }
}

// Sets every dot, not just the new one, because a click on a checkable dot toggles it by itself.
// setChecked does not emit clicked, so this cannot call showStep again.
void HelpVC::makeVisible(int visible)
{
    for (int n = 1; n <= 4; ++n) {
        if (step(n))
            step(n)->setVisible(n == visible);
        m_pagination[n - 1]->setChecked(n == visible);
    }
    placeMasks();
}

void HelpVC::showStep1()
{
    makeVisible(1);
    const bool onlyStep = !step(2) && !step(3) && !step(4);
    m_btnBack->hide();
    m_btnFinish->setVisible(onlyStep);
    m_btnNext->show();
    if (firstSlideOnlyAfterInstall && AppStorageManager::sharedManager().notFirstRun())
        m_btnBack->show();
    if (step(1) && step(1)->nextButtonDark)
        m_btnNext->setDefaultTitleColor(themeColor("Text2", Qt::white));
    placeBubble();
}

void HelpVC::showStep2()
{
    // A tour without a second step moves straight on to the third.
    if (!step(2))
        return showStep3();
    makeVisible(2);
    m_btnBack->show();
    m_btnNext->show();
    m_btnFinish->hide();
    // The first dot was hidden by viewWillAppear when the tour opened here, so there is no earlier
    // slide to go back to.
    if (firstSlideOnlyAfterInstall && m_pagination[0]->isHidden())
        m_btnBack->hide();
    m_btnNext->setDefaultTitleColor(themeColor(step(2)->nextButtonDark ? "Text2" : "Text1", Qt::black));
    placeBubble();
}

// The third step is the last one unless a fourth exists: HelpAntivirus shows Finish here,
// HelpStatus shows Next.
void HelpVC::showStep3()
{
    makeVisible(3);
    m_btnBack->show();
    // The button that goes on shows before the other hides, so a focus on Next passes to Finish.
    m_btnFinish->setVisible(!step(4));
    m_btnNext->setVisible(step(4));
    if (step(3))
        m_btnNext->setDefaultTitleColor(themeColor(step(3)->nextButtonDark ? "Text2" : "Text1", Qt::black));
    // makeVisible has already placed the bubble, but with the previous step's buttons; this second
    // call settles its size and the focus with the new ones.
    placeBubble();
}

void HelpVC::showStep4()
{
    makeVisible(4);
    m_btnBack->show();
    // Finish shows before Next hides, for the same focus reason as in step 3.
    m_btnFinish->show();
    m_btnNext->hide();
    placeBubble();
}

// A tour with one step, such as HelpVpn, closes at once. HelpAntivirus goes 1, 2, 3 and then
// closes, since it has no fourth step. When no step is visible, nothing happens.
void HelpVC::clickBtnNext()
{
    const int visible = visibleStep();
    if (!step(2) && !step(3) && !step(4))
        close();
    else if (visible == 1)
        showStep2();
    else if (step(2) && visible == 2)
        showStep3();
    else if (visible == 3 && step(4))
        showStep4();
    else if (visible == 3 || visible == 4)
        close();
}

// Without a second step, Back from the third can only return to the first.
void HelpVC::clickBtnBack()
{
    const int visible = visibleStep();
    if (!step(2) || visible == 2)
        showStep1();
    else if (visible == 3)
        showStep2();
    else if (visible == 4)
        showStep3();
}

// Only announces the wish to close; the tour is neither hidden nor deleted here. It conceals
// QWidget::close, which a call through a QWidget pointer would still reach.
void HelpVC::close()
{
    NotificationCenter::defaultCenter().post(NotificationNames::NT_CLOSE_HELP);
}

void HelpVC::clickSupportCenter()
{
    const QString link = AppConfig::supportUrl().toString();
    hx::console(QStringLiteral("|HelpVC| clickSupport. %1").arg(link));
    LinkOpener::open(link);
}

// Unites the targets' rectangles, each grown by 4 pixels a side, in this widget's coordinates. Two
// 80x30 controls at (100, 50) and (200, 50) give a frame at (96, 46) of 188x38. Missing or hidden
// controls are skipped, and with none left the result is a null rectangle.
QRect HelpVC::frameOf(const QStringList& targets) const
{
    // The controls explained are the dashboard's: look for them in the window this tour covers.
    QRect frame;
    QWidget* top = window();
    for (const QString& name : targets) {
        auto* target = top->findChild<QWidget*>(name);
        if (!target || !target->isVisible())
            continue;
        // Goes by way of the window, the common ancestor, because mapTo and mapFrom work only
        // between a widget and its ancestors.
        const QPoint origin = mapFrom(top, target->mapTo(top, QPoint(0, 0)));
        frame |= QRect(origin, target->size()).adjusted(-4, -4, 4, 4);
    }
    return frame;
}

// With no visible step the boxes become null and the flags false, which clears what the previous
// step set. The bubble comes last because its position depends on these boxes.
void HelpVC::placeMasks()
{
    const HelpStep* current = step(visibleStep());
    m_rootView->maskBox = current ? frameOf(current->maskTargets) : QRect();
    m_rootView->maskBox2 = current ? frameOf(current->maskTargets2) : QRect();
    m_rootView->mergeTop = current && current->mergeTop;
    m_rootView->mergeBottom = current && current->mergeBottom;
    m_rootView->darkerBackground = current && current->darkerBackground;
    m_rootView->update();
    placeBubble();
}

void HelpVC::placeBubble()
{
    // Between 260 and 420 wide, with 40 left over in between: a page 1000 wide gives 420, one of
    // 360 gives 320, one of 200 gives 260.
    const int width = qMin(420, qMax(260, this->width() - 40));
    m_bubble->setFixedWidth(width);
    // The height its wrapped texts need at this width (adjustSize would measure them at the narrower size hint and
    // leave a gap under the title).
    m_bubble->resize(width, m_bubble->heightForWidth(width));
    const QSize size = m_bubble->size();
    // Both cut-outs count as one obstacle; a null box leaves the other unchanged.
    const QRect box = m_rootView->maskBox.united(m_rootView->maskBox2);
    // The middle of the page, kept when the step frames nothing, as on the welcome slide.
    QPoint origin((this->width() - size.width()) / 2, (height() - size.height()) / 2);
    // On a page 700 high with a bubble of 200, a box ending at 300 puts the bubble at 316; one
    // from 500 to 560 leaves no room below, so it goes to 284; one from 0 to 690 leaves room on
    // neither side, so it goes to 474. Sideways it centres on the box but keeps 12 from the edges,
    // and the inner qMax keeps the upper bound from falling below 12 on a narrow page.
    if (!box.isEmpty()) {
        // Below the framed controls when there is room, else above them, else in the middle.
        const int x = qBound(12, box.center().x() - size.width() / 2, qMax(12, this->width() - size.width() - 12));
        // Below the framed controls when there is room, else above them, else over the lower edge of a frame that
        // fills the page (the controls of a page sit at its top).
        if (box.bottom() + 16 + size.height() <= height())
            origin = QPoint(x, box.bottom() + 16);
        else if (box.top() - 16 - size.height() >= 0)
            origin = QPoint(x, box.top() - 16 - size.height());
        else
            origin = QPoint(x, qMax(0, qMin(box.bottom(), height()) - 16 - size.height()));
    }
    m_bubble->move(origin);
    m_bubble->raise();
    keepFocusInBubble();
}

void HelpVC::keepFocusInBubble()
{
    // The keyboard stays with the tour: on the button that goes on when the focused one went away.
    QWidget* focused = QApplication::focusWidget();
    // A tour that is not on screen must not take the focus, and a visible focused control inside
    // the bubble keeps it, so moving the bubble does not disturb the keyboard.
    if (!isVisible() || (focused && focused->isVisible() && m_bubble->isAncestorOf(focused)))
        return;
    m_focusTrap->focusStart();
}
