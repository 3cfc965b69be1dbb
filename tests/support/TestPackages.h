#pragma once

#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace hx::test {

// Runs a tool from an argument list; true when it exited with 0. Its merged output goes to *output.
inline bool runTool(
    const QString& program, const QStringList& arguments, QByteArray* output = nullptr, int timeoutMs = 400000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok
        = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAll();
    return ok;
}

// The installed version of a package; empty when it is not installed.
inline QString installedPackageVersion(const QString& package)
{
    QByteArray output;
    return runTool(QStringLiteral("dpkg-query"),
               { QStringLiteral("--show"), QStringLiteral("--showformat=${Version}"), package }, &output)
        ? QString::fromUtf8(output).trimmed()
        : QString();
}

// A minimal package (never the product) built in `tree` into `deb`: one file, /usr/share/<name>/VERSION, that says its
// version. True when dpkg-deb built it.
inline bool buildTestPackage(const QString& tree, const QString& deb, const QString& name, const QString& version)
{
    return writeFile(tree + QStringLiteral("/DEBIAN/control"),
               QStringLiteral("Package: %1\nVersion: %2\nArchitecture: all\nMaintainer: Test <test@harlix.example>\n"
                              "Description: self-update test package\n")
                   .arg(name, version)
                   .toUtf8())
        && writeFile(tree + QStringLiteral("/usr/share/%1/VERSION").arg(name), version.toUtf8())
        && QDir().mkpath(QFileInfo(deb).path())
        && runTool(
            QStringLiteral("dpkg-deb"), { QStringLiteral("--root-owner-group"), QStringLiteral("--build"), tree, deb });
}

} // namespace hx::test
