#pragma once

#include "engine/module/HXAntivirusUpdateProgressProtocol.h"
#include "uikit/AlertPresenter.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hx::test {

// What the screens the navigator made during a start-up saw. The screens themselves may be deleted when the main
// window's content changes, so they write here.
class ScreenRecord
{
public:
    struct Progress
    {
        long total = 0;
        QString file;
        long filePercent = 0;
        bool onMainThread = false;
    };

    // Registers the definitions download screen and the home screen with the screen factory.
    static std::shared_ptr<ScreenRecord> install();

    int downloadScreens() const;
    int homeScreens() const;
    std::vector<Progress> progress() const;

private:
    class DownloadScreen;

    mutable std::mutex m_mutex;
    int m_downloadScreens = 0;
    int m_homeScreens = 0;
    std::vector<Progress> m_progress;
};

// Records every alert and answers with the test's function (first button when none is set).
class RecordingAlertPresenter : public AlertPresenter
{
public:
    using Answer = std::function<int(const Alert&)>;

    // Installs a new recorder as the application's presenter and returns it.
    static RecordingAlertPresenter* install();

    int runModal(const Alert& alert) override;
    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    const std::vector<Alert>& alerts() const { return m_alerts; }

private:
    Answer m_answer;
    std::vector<Alert> m_alerts;
};

} // namespace hx::test
