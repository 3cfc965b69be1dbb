#include "uikit/AlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace {

std::mutex g_mutex;
std::unique_ptr<AlertPresenter> g_presenter;

} // namespace

AlertPresenter& AlertPresenter::instance()
{
    std::lock_guard locker(g_mutex);
    if (!g_presenter)
        g_presenter = std::make_unique<MessageBoxAlertPresenter>();
    return *g_presenter;
}

void AlertPresenter::setInstance(std::unique_ptr<AlertPresenter> presenter)
{
    std::lock_guard locker(g_mutex);
    g_presenter = std::move(presenter);
}

int MessageBoxAlertPresenter::runModal(const Alert& alert)
{
    QMessageBox box;
    box.setTextFormat(Qt::PlainText); // messages may carry outside text
    box.setWindowTitle(alert.title);
    box.setText(alert.title.isEmpty() ? alert.message : alert.title);
    if (!alert.title.isEmpty())
        box.setInformativeText(alert.message);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.append(box.addButton(title, QMessageBox::AcceptRole));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}
