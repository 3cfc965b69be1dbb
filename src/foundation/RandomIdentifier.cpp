/*
 * Builds identifiers with one bounded random draw per character. A zero or negative length gives
 * an empty text; a device UID has 32 + 4 = 36 characters.
 */
#include "foundation/RandomIdentifier.h"

#include <QRandomGenerator>

QString initRandomAlphabetStringWithLength(int length)
{
    static const QLatin1StringView alphabet("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString text;
    text.reserve(qMax(length, 0));
    for (int i = 0; i < length; ++i)
        text.append(QChar(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())))));
    return text;
}

QString initNewDeviceUID()
{
    return initRandomAlphabetStringWithLength(32) + QStringLiteral("MAC2");
}
