#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class AboutView;
}

class QLabel;

// The About panel: the installation's computer identifier, the end-user agreement and privacy policy links, Close.
class AboutView : public QFrame
{
    Q_OBJECT

public:
    explicit AboutView(QWidget* parent = nullptr);
    ~AboutView() override;

    void clickAgreement();
    void clickPrivacy();
    void clickClose();
    QLabel* labelComputerID() const;

protected:
    // The identifier is read once each time the panel is shown, not on every paint (it lives in the keyring), and
    // never on the GUI thread.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static QString bannerPath();
    void renderBanner();
    void customInit();

    std::unique_ptr<Ui::AboutView> m_ui;
};
