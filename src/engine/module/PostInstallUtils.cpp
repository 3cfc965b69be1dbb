#include "engine/module/PostInstallUtils.h"

#include "engine/library/AvEngineLog.h"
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
    mainQueue::async([completion = std::move(completion)]() { completion(std::nullopt); });
    return true;
}
