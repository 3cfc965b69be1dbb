#pragma once

#include "engine/module/HXAntivirusUpdateProgressProtocol.h"

#include <QVariant>
#include <QWidget>

#include <memory>

namespace Ui {
class AntivirusDefintionsDownloadVC;
}

// The main window's content while the antivirus module downloads the virus definitions for the first time: the
// total percent, the file being fetched and, at 100 %, that the definitions are being applied. It never closes
// itself; the home screen takes its place when start-up has ended.
class AntivirusDefintionsDownloadVC : public QWidget, public HXAntivirusUpdateProgressProtocol
{
    Q_OBJECT
    // Set by the navigator on popups only; this screen is shown as the window's content and leaves them unset.
    Q_PROPERTY(QVariant popupWillCloseBlock MEMBER m_popupWillCloseBlock)
    Q_PROPERTY(QVariant popupDidCloseBlock MEMBER m_popupDidCloseBlock)

public:
    explicit AntivirusDefintionsDownloadVC(QWidget* parent = nullptr);
    ~AntivirusDefintionsDownloadVC() override;

    bool onProgressReportedTotalProgress(
        long totalProgress, const QString& currentFilename, long currentFileProgress) override;
    // Shows the home screen in this screen's place.
    void openHome();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::AntivirusDefintionsDownloadVC> m_ui;
    QVariant m_popupWillCloseBlock;
    QVariant m_popupDidCloseBlock;
    bool m_placed = false;
};
