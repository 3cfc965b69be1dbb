#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What one window tells of the threats active protection found in other users' files: this user can neither move nor
// delete them, so they are summed up instead of each getting a window.
struct OthersThreatsSummary
{
    qint64 count = 0;
    // The first folders they were found in, and how many other folders.
    QStringList folders;
    qint64 moreFolders = 0;
    // The newest one's record.
    QVariantMap newest;
    // Whether the window may take the keyboard when it is shown: only the first summary of a run does.
    bool takesKeyboard = true;
};

// What the navigator asks of the floating active-protection threat window.
class ThreatWindowInterface
{
public:
    virtual ~ThreatWindowInterface() = default;
    virtual void setThreat(const QVariantMap& record) = 0;
    virtual QVariantMap threat() const = 0;
    virtual void setSubtitle(const QString& text) = 0;
    virtual void setDetails(const QString& text) = 0;
    // Makes the window the summary of other users' threats (and updates it), in place of one threat's answers.
    virtual void setOthersSummary(const OthersThreatsSummary& summary) = 0;
};
