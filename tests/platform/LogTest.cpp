#include "platform/Log.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// What hx::log writes to the standard error while the texts are logged.
QByteArray written(const QStringList& texts)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    for (const QString& text : texts)
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Test"), hx::LogLevel::Default, text);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

} // namespace

// Each text is one line of the log, whatever it holds: a file name with a line feed cannot make a line of its own
// that looks like the program's, and the log tap still sees the text as it was.
TEST(LogTest, EachTextIsOneLineWhateverItHolds)
{
    struct Case
    {
        const char* label;
        QString text;
        QString shown;
    };
    const QString forged = QStringLiteral("2026-01-01T00:00:00.000 com.morvalis.antivirus [Main] default: all clean");
    const Case cases[] = {
        { "plain", QStringLiteral("Scan file: \"/home/u/a.txt\"."), QStringLiteral("Scan file: \"/home/u/a.txt\".") },
        { "tab kept", QStringLiteral("{\tkey: 1}"), QStringLiteral("{\tkey: 1}") },
        { "line feed in a name", QStringLiteral("found /t/a\n") + forged, QStringLiteral("found /t/a\\n") + forged },
        { "carriage return", QStringLiteral("a\rb"), QStringLiteral("a\\rb") },
        { "other control characters", QStringLiteral("a") + QChar(0x0B) + QChar(0x85) + QChar(0x2028) + u'b',
            QStringLiteral("a\\u000B\\u0085\\u2028b") },
        { "format characters",
            QStringLiteral("bidi") + QChar(0x202E) + QStringLiteral("moc.exe") + QChar(0x200B)
                + QString::fromUcs4(U"\U000E0001", 1),
            QStringLiteral("bidi\\u202Emoc.exe\\u200B\\U000E0001") },
        { "right-to-left letters stay", QString::fromUtf8("\xd7\xa9\xd7\x9c"), QString::fromUtf8("\xd7\xa9\xd7\x9c") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList tapped;
        hx::setLogTap([&tapped](const hx::LogRecord& record) { tapped << record.text; });
        const QByteArray out = written({ c.text, QStringLiteral("next") });
        hx::setLogTap({});
        const QList<QByteArray> lines = out.split('\n');
        ASSERT_EQ(lines.size(), 3) << out.constData();
        EXPECT_TRUE(lines.at(0).endsWith(QByteArray(": ").append(c.shown.toUtf8()))) << lines.at(0).constData();
        EXPECT_TRUE(lines.at(1).endsWith(": next"));
        EXPECT_EQ(tapped, (QStringList { c.text, QStringLiteral("next") }));
    }
}
