#include "engine/module/PostInstallUtils.h"

#include "engine/library/AvEngineLog.h"
#include "engine/update/HXTask.h"
#include "foundation/AppConfig.h"
#include "platform/MainQueue.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

void logMain(hx::LogLevel level, const QString& text)
{
    avEngineLog(level, AvEngineLogCategory::Main, text);
}

} // namespace

PostInstallUtils& PostInstallUtils::defaultInstance()
{
    static PostInstallUtils instance;
    return instance;
}

bool PostInstallUtils::copyAvDataWithCompletionBlock(Completion completion) const
{
    logMain(hx::LogLevel::Info, QStringLiteral("Copy initial files to AppData - BEGIN."));
    const QString target = AppConfig::avDataURL();
    // The data folder holds quarantined files and the user's history: owner-only, like the working folder itself.
    if (!SafeFile::makePrivateFolder(AppConfig::appDataURL()) || !SafeFile::makePrivateFolder(target)) {
        const QString error = QStringLiteral("The folder \"%1\" could not be created.").arg(target);
        logMain(hx::LogLevel::Fault,
            QStringLiteral("Creating AppData Antivirus directory failed with error: \"%1\".").arg(error));
        mainQueue::async([completion = std::move(completion), error]() { completion(error); });
        return false;
    }

    const QString source = AppConfig::avResources();
    for (const QString& name : AppConfig::avFiles()) {
        const QString targetPath = target + u'/' + name;
        // A dangling link counts as present too: never write through or over anything already there.
        if (QFileInfo::exists(targetPath) || QFileInfo(targetPath).isSymLink())
            continue;
        QFile file(source + u'/' + name);
        // Only regular files (of the installed application, where links are fine): a pipe or a device in a file's
        // place would block the copy or never end.
        if (!QFileInfo(file.fileName()).isFile()) {
            logMain(hx::LogLevel::Error,
                QStringLiteral("%1: ERROR: '%2' is not a regular file.")
                    .arg(QStringLiteral("-[PostInstallUtils copyAvDataWithCompletionBlock:]"), file.fileName()));
            continue;
        }
        if (!file.copy(targetPath))
            logMain(hx::LogLevel::Error,
                QStringLiteral("%1: ERROR: '%2'.")
                    .arg(QStringLiteral("-[PostInstallUtils copyAvDataWithCompletionBlock:]"), file.errorString()));
    }
    installShippedDefinitions(source, target);
    mainQueue::async([completion = std::move(completion)]() { completion(std::nullopt); });
    return true;
}

QString PostInstallUtils::shippedDefinitionsFolder(const QString& resources)
{
    return resources + QStringLiteral("/definitions");
}

void PostInstallUtils::installShippedDefinitions(const QString& resources, const QString& target)
{
    const QString shipped = shippedDefinitionsFolder(resources);
    if (!QFileInfo::exists(shipped + QStringLiteral("/idx"))) {
        logMain(hx::LogLevel::Default, QStringLiteral("No definitions shipped in \"%1\".").arg(shipped));
        return;
    }
    // The updater of this installation (the working folder keeps the one of the first start) installs them under the
    // rules of a download: the signature, the index, each file's size and SHA-256, a set that loads, one atomic
    // switch; a newer set already installed stays.
    const QStringList arguments = { QStringLiteral("--config=avupdate-scanapilib-engine.conf"),
        QStringLiteral("--install-from=") + shipped, QStringLiteral("--log-file=avupdate.log") };
    HXTask(target).runProgram(
        resources + QStringLiteral("/avupdate.bin"), arguments, {}, [&shipped](const std::optional<HXError>& error) {
            if (error)
                logMain(hx::LogLevel::Error,
                    QStringLiteral("Installing the shipped definitions failed with error: \"%1\".")
                        .arg(error->localizedDescription()));
            else
                logMain(hx::LogLevel::Default,
                    QStringLiteral("The definitions shipped in \"%1\" are installed or older.").arg(shipped));
        });
}
