#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// One country of the VPN server list. Shared by pointer: the screen and the manager look at the same object.
class HXVPNCountry
{
public:
    static constexpr bool supportsSecureCoding = true;
    static const QString kClassName;

    // One object of the country-list answer; a missing key, null or value of another type leaves the field empty.
    static std::shared_ptr<HXVPNCountry> initWithDictionary(const QJsonObject& dictionary);

    // The coded keys only ("ovpn" and the two dates are not coded).
    QVariantMap encodeWithCoder() const;
    // Empty when a coded key holds a value of the wrong type.
    static std::shared_ptr<HXVPNCountry> initWithCoder(const QVariantMap& coded, QString* error = nullptr);

    qint64 countryId = 0;
    qint64 countryNumeric = 0;
    QString continent;
    QString countryIso;
    QString countryName;
    qint64 dateCreated = 0;
    qint64 dateModified = 0;
    bool enabled = false;
    bool isDefault = false;
    QString serverAddress;
    QString ovpn;
    bool clusterFavourited = false;
    bool clusterSelected = false;
};

using HXVPNCountryPtr = std::shared_ptr<HXVPNCountry>;
using HXVPNCountryList = QList<HXVPNCountryPtr>;

Q_DECLARE_METATYPE(HXVPNCountryList)
