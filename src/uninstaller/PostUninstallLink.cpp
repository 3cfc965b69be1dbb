/*
 * Turns the content of a "postinstall" file into a link that may be opened, or into an empty
 * string. read() loads the file through SmallFile, linkFromContent() decodes and splits it,
 * unescaped() restores the commas of the first field, and isOpenable() judges the result. A
 * missing file and a malformed one give the same empty string.
 */
#include "uninstaller/PostUninstallLink.h"

#include "uninstaller/SmallFile.h"

#include <QStringDecoder>
#include <QUrl>

namespace PostUninstallLink {

QString linkFromContent(const QByteArray& content)
{
    // Stateless makes a character cut off at the end of the content count as an error.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(content);
    if (decoder.hasError())
        return QString();
    const QStringList fields = text.split(u',');
    if (fields.size() != 3)
        return QString();
    const QString link = unescaped(fields.first());
    return isOpenable(link) ? link : QString();
}

QString unescaped(const QString& field)
{
    if (!field.startsWith(u'%')) {
        // As written before the escaped form existed.
        QString link = field;
        return link.replace(QStringLiteral("%2C"), QStringLiteral(","));
    }
    QString link;
    // One pass, so a decoded "%" is not decoded again: "%a%2Cb%252C" gives "a,b%2C".
    for (qsizetype i = 1; i < field.size(); ++i) {
        const QStringView rest = QStringView(field).mid(i);
        if (rest.startsWith(u"%25") || rest.startsWith(u"%2C")) {
            link += rest.at(2) == u'5' ? u'%' : u',';
            i += 2;
        } else {
            link += field.at(i);
        }
    }
    return link;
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
