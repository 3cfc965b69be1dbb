#pragma once

#include "engine/allowed/AvAllowedItem.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

namespace Ui {
class AvAllowedAddVC;
}
class AvAllowedAddVC;
class PathChooser;
class QAbstractButton;
class QLineEdit;

class AvAllowedAddVCDelegate
{
public:
    virtual ~AvAllowedAddVCDelegate() = default;
    virtual void avAllowedAddVCBack(AvAllowedAddVC* sheet) = 0;
    virtual void avAllowedAddVCClickOkWithAllowedItem(AvAllowedAddVC* sheet, const AvAllowedItem& item) = 0;
};

// The sheet that adds one allowed item of one of four kinds: an entire folder, a file by its full path, a file by its
// name (without extension) or a domain. OK is enabled only for a valid entry that is not already in the list.
class AvAllowedAddVC : public QDialog
{
    Q_OBJECT

public:
    explicit AvAllowedAddVC(QWidget* parent = nullptr);
    ~AvAllowedAddVC() override;

    void setDelegate(AvAllowedAddVCDelegate* delegate) { m_delegate = delegate; }
    // Replaces the file dialog (tests answer in its place).
    void setPathChooser(std::unique_ptr<PathChooser> chooser);

    // Reads the existing items for the duplicate test and checks OK; done each time the sheet is shown.
    void prepare();

    void clickToggle(QAbstractButton* sender);
    void browseEntireFolder();
    void browseFileByFullPath();
    void browseFileByName();
    void refreshBtnOk();
    void clickOk();
    void clickCancel();

    // The text of the chosen kind's field, untrimmed; "unknown" when no kind is on.
    QString getName() const;
    // The code of the chosen kind; AvAllowedTypeNone when no kind is on.
    int getType() const;
    bool isOkEnabled() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Kind
    {
        AvAllowedItem::Type type;
        QAbstractButton* toggle;
        QLineEdit* field;
        QAbstractButton* browse; // null for the domain
    };

    void setField(QLineEdit* field, bool enabled);
    void fillFromChoice(QLineEdit* field, const QByteArray& path, const char* log);
    // The item the fields describe, when valid.
    std::optional<AvAllowedItem> enteredItem() const;

    const std::unique_ptr<Ui::AvAllowedAddVC> m_ui;
    QList<Kind> m_kinds;
    QList<AvAllowedItem> m_allowedItems;
    std::unique_ptr<PathChooser> m_chooser;
    AvAllowedAddVCDelegate* m_delegate = nullptr;
};
