#pragma once

#include <QFrame>

#include <memory>

namespace Ui {
class CustomAlertVC;
}

class QLabel;

// A title-and-message panel for interface files; OK posts "NT_DARKWEB_HIDE_ERROR".
class CustomAlertVC : public QFrame
{
    Q_OBJECT

public:
    explicit CustomAlertVC(QWidget* parent = nullptr);
    ~CustomAlertVC() override;

    QLabel* textTitle() const;
    QLabel* textMessage() const;
    void clickOk();

private:
    std::unique_ptr<Ui::CustomAlertVC> m_ui;
};
