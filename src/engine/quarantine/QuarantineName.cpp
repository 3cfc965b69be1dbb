#include "engine/quarantine/QuarantineName.h"

#include <QString>

#include <climits>

namespace QuarantineName {
namespace {

constexpr int kMaxCopies = 100000;
// Beyond this many " (copy)" parts the count is written as a number, so the suffix stays short.
constexpr int kMaxRepeatedCopies = 8;
// An "extension" longer than this is kept as part of the name when shortening.
constexpr qsizetype kMaxKeptExtension = 32;

// The first `room` bytes of valid UTF-8, never cutting a character in two.
QByteArray leftUtf8(const QByteArray& text, qsizetype room)
{
    if (text.size() <= room)
        return text;
    qsizetype end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

QByteArray copySuffix(int copies)
{
    if (copies <= kMaxRepeatedCopies)
        return QByteArray(" (copy)").repeated(copies);
    return " (copy " + QByteArray::number(copies) + ')';
}

} // namespace

QByteArray candidate(const QByteArray& fileName, int copies)
{
    const QByteArray name = QString::fromUtf8(fileName).toUtf8();
    const qsizetype dot = name.lastIndexOf('.');
    // A hidden name such as ".profile" has no extension.
    const bool hasExtension = dot > 0;
    QByteArray stem = name;
    QByteArray extension;
    if (hasExtension && copies > 0) {
        const QByteArray bare = name.mid(dot + 1);
        if (bare.isEmpty())
            stem.chop(1);
        else
            stem.replace(QByteArray('.' + bare), QByteArray());
        extension = '.' + bare;
    } else if (hasExtension) {
        stem = name.left(dot);
        extension = name.mid(dot);
    }
    const QByteArray suffix = copySuffix(copies);
    if (extension.size() > kMaxKeptExtension + 1) {
        stem += extension;
        extension.clear();
    }
    const qsizetype room = NAME_MAX - suffix.size() - extension.size();
    return leftUtf8(stem, room) + suffix + extension;
}

QByteArray firstFree(const QByteArray& fileName, const std::function<bool(const QByteArray&)>& taken)
{
    for (int copies = 0; copies < kMaxCopies; ++copies) {
        const QByteArray name = candidate(fileName, copies);
        if (!taken(name))
            return name;
    }
    return QByteArray();
}

} // namespace QuarantineName
