#pragma once

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace Ui {
class AddScheduleVC;
}

// The older sheet that adds a named scan task (area, period, time, first day) to the "ScheduledScan" list. A task
// with the name of a stored task replaces it in place.
class AddScheduleVC : public QDialog
{
    Q_OBJECT

public:
    explicit AddScheduleVC(QWidget* parent = nullptr);
    ~AddScheduleVC() override;

    // The task the controls describe now.
    QVariantMap task() const;
    QString errorText() const;

    void clickAdd();
    void clickBack();
    void stepDay(int days);

Q_SIGNALS:
    void clickAddScheduleVC(AddScheduleVC* sheet);
    void clickBackAddScheduleVC(AddScheduleVC* sheet);

private:
    void choosePeriod(int period);
    void showError(const QString& text);

    const std::unique_ptr<Ui::AddScheduleVC> m_ui;
};
