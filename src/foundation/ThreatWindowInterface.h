#pragma once

#include <QString>
#include <QVariantMap>

// What the navigator asks of the floating active-protection threat window.
class ThreatWindowInterface
{
public:
    virtual ~ThreatWindowInterface() = default;
    virtual void setThreat(const QVariantMap& record) = 0;
    virtual QVariantMap threat() const = 0;
    virtual void setSubtitle(const QString& text) = 0;
    virtual void setDetails(const QString& text) = 0;
};
