#pragma once

#include <QString>

// What the definitions download screen offers the antivirus module: the progress of the first definitions download.
// The navigator answers the screen as a QObject; the module reaches this interface through dynamic_cast.
class HXAntivirusUpdateProgressProtocol
{
public:
    virtual ~HXAntivirusUpdateProgressProtocol() = default;

    // Called on the GUI thread for every progress line of the updater. The answer is not used.
    virtual bool onProgressReportedTotalProgress(
        long totalProgress, const QString& currentFilename, long currentFileProgress)
        = 0;
};
