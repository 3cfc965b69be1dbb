#include "uikit/AlertPresenter.h"

#include "uikit/alert/AlertDialog.h"

#include <QApplication>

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
    // Over the window the user works in, so it is centred there and takes that window's look.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    AlertDialog dialog(alert, parent);
    dialog.exec();
    return dialog.answer();
}
