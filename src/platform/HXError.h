#pragma once

#include <QString>
#include <QVariantMap>

// An error object: a domain, a code and a message, with optional extra information.
struct HXError
{
    QString domain;
    int code = 0;
    QString message;
    QVariantMap userInfo;

    QString localizedDescription() const { return message; }
    bool operator==(const HXError& other) const = default;
};
