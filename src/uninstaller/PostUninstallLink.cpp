#include "uninstaller/PostUninstallLink.h"

#include "uninstaller/SmallFile.h"

#include <QStringDecoder>
#include <QUrl>

namespace PostUninstallLink {

QString linkFromContent(const QByteArray& content)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(content);
    if (decoder.hasError())
        return QString();
    const QStringList fields = text.split(u',');
    if (fields.size() != 3)
        return QString();
    QString link = fields.first();
    link.replace(QStringLiteral("%2C"), QStringLiteral(","));
    return isOpenable(link) ? link : QString();
}

QString read(const QString& path)
{
    const SmallFile file(path);
    return file.status() == SmallFile::Status::Read ? linkFromContent(file.content()) : QString();
}

bool isOpenable(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace PostUninstallLink
