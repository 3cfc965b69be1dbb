/*
 * Saves and restores the partner links as a map of named texts in the user defaults. Storing
 * leaves null links out and loading turns missing names back into null texts, so a link that was
 * not set survives the round trip as such.
 */
#include "foundation/LabelConfigModel.h"

#include "foundation/DefaultsKeys.h"
#include "foundation/UserDefaultsArchive.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {

const auto kClassName = QStringLiteral("LabelConfigModel");
const auto kLinkAfterInstall = QStringLiteral("linkAfterInstall");
const auto kLinkAfterUninstall = QStringLiteral("linkAfterUninstall");
const auto kLinkSupport = QStringLiteral("linkSupport");

} // namespace

std::optional<LabelConfigModel> LabelConfigModel::sharedInstance()
{
    QString error;
    const auto object = UserDefaultsArchive::objectForKey(DefaultsKeys::labelconfig, kClassName,
        { { kLinkAfterInstall, QMetaType::QString }, { kLinkAfterUninstall, QMetaType::QString },
            { kLinkSupport, QMetaType::QString } },
        &error);
    if (!object) {
        // An empty error text means there was nothing to report, so only stored settings that
        // could not be read are logged; the caller gets nullopt in both cases.
        if (!error.isEmpty())
            hx::console(QStringLiteral("|LabelConfigModel| stored settings unreadable: %1").arg(error));
        return std::nullopt;
    }
    // instanceID stays null here, so a loaded model does not compare equal to one saved with an
    // instanceID.
    LabelConfigModel model;
    model.linkAfterInstall = object->value(kLinkAfterInstall).toString();
    model.linkAfterUninstall = object->value(kLinkAfterUninstall).toString();
    model.linkSupport = object->value(kLinkSupport).toString();
    return model;
}

bool LabelConfigModel::storeSharedInstance(QString* error) const
{
    return storeInstance(*this, DefaultsKeys::labelconfig, error);
}

// sharedInstance() reads only the "labelconfig" key, so a model stored here under another key is
// not found by it.
bool LabelConfigModel::storeInstance(const LabelConfigModel& model, const QString& key, QString* error)
{
    QVariantMap object;
    const auto put = [&object](const QString& name, const QString& value) {
        if (!value.isNull())
            object.insert(name, value);
    };
    put(kLinkAfterInstall, model.linkAfterInstall);
    put(kLinkAfterUninstall, model.linkAfterUninstall);
    put(kLinkSupport, model.linkSupport);
    return UserDefaultsArchive::setObject(object, kClassName, key, error);
}

bool LabelConfigModel::removeSharedInstance()
{
    UserDefaults::standard().remove(DefaultsKeys::labelconfig);
    return true;
}
