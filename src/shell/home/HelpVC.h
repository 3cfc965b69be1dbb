#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class BoxButton;
class FocusTrap;
class HelpStep;
class HelpView;
class QFrame;
class QHBoxLayout;
class QPushButton;

// A guided tour over the dashboard: up to four steps (any may be missing), each dimming the window except the
// controls it explains, with Next, Back, Finish, Close and one pagination dot per step.
class HelpVC : public QWidget
{
    Q_OBJECT

public:
    explicit HelpVC(QWidget* parent = nullptr);

    // Step n (1 to 4); the tour takes ownership. Call before the tour is shown.
    void setStep(int n, HelpStep* step);
    // Step 1 is shown on the first run only.
    bool firstSlideOnlyAfterInstall = false;

    void showStep1();
    void showStep2();
    void showStep3();
    void showStep4();
    void clickBtnNext();
    void clickBtnBack();
    void close();
    void clickSupportCenter();

    HelpStep* step(int n) const;
    // The visible step (1 to 4), or 0.
    int visibleStep() const;
    HelpView* rootView() const { return m_rootView; }
    QPushButton* btnClose() const;
    QPushButton* btnBack() const;
    QPushButton* btnNext() const;
    QPushButton* btnFinish() const;
    // The pagination dot of step n.
    QPushButton* paginationButton(int n) const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewWillAppear();
    void showStep(int n);
    // Step n alone is visible, its dot marked, its cut-outs drawn.
    void makeVisible(int n);
    // Copies the visible step's cut-outs into the root view, from where its controls are now.
    void placeMasks();
    QRect frameOf(const QStringList& targets) const;
    void placeBubble();
    void keepFocusInBubble();

    HelpView* m_rootView = nullptr;
    QFrame* m_bubble = nullptr;
    QWidget* m_stepsArea = nullptr;
    QHBoxLayout* m_dots = nullptr;
    BoxButton* m_btnClose = nullptr;
    BoxButton* m_btnBack = nullptr;
    BoxButton* m_btnNext = nullptr;
    BoxButton* m_btnFinish = nullptr;
    FocusTrap* m_focusTrap = nullptr;
    std::array<QPointer<HelpStep>, 4> m_steps;
    std::array<QPushButton*, 4> m_pagination {};
    bool m_dontShowFirstSlide = false;
    bool m_started = false;
};
