#pragma once

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class AutoRemovePopupVC;
}

// The sheet in which the user chooses after how many days stored items are removed automatically: "Never" (stored
// as 0) or a custom number of days. The quarantine and the scan history each keep their own period; the screen that
// opens the sheet says where it is read from and stored to.
class AutoRemovePopupVC : public QDialog
{
    Q_OBJECT

public:
    struct Store
    {
        std::function<int()> load;
        std::function<void(int days)> save;
    };

    AutoRemovePopupVC(const QString& titleKey, Store store, QWidget* parent = nullptr);
    ~AutoRemovePopupVC() override;

    // The sheet shows the stored period each time it is shown.
    void showEvent(QShowEvent* event) override;

    void clickRadio(bool never);
    void clickBtnOk();
    void clickBtnCancel();

Q_SIGNALS:
    // Closed without storing anything.
    void clickedClose(AutoRemovePopupVC* sheet);
    // The chosen period was stored.
    void clickedOk(AutoRemovePopupVC* sheet);

private:
    void setupView();
    void setCustomEnabled(bool enabled);

    const std::unique_ptr<Ui::AutoRemovePopupVC> m_ui;
    Store m_store;
};
