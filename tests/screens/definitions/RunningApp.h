#pragma once

#include "StartupSandbox.h"

#include "support/TestFiles.h"

#include "engine/bridge/AvManager.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class HXANavigation;
class QWidget;

namespace hx::test {

// The application started as a user starts it, against the development server as backend and definitions mirror,
// this build's updater and engine, with the antivirus screens of this folder registered and a plain home screen.
// Active protection watches the test's home folder.
class RunningAppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Publishes extra database files with the first set (before start()).
    void addToFirstSet(const QString& name, const QByteArray& content);
    // Runs the start-up to its end; false when it did not end in time.
    bool start();

    static AvManager& engine() { return AvManager::defaultInstance(); }
    static HXANavigation* navigator();
    static QString mainWindowContent();
    // The name of the threat the engine's scan instance reports for the file; empty when clean.
    static QString detect(const QString& path);
    // Publishes a second definitions set that also detects DefinitionsSandbox::sample("Gamma").
    void publishSetWithGamma();
    // Writes the Gamma sample outside every watched folder; answers its path.
    QString writeGammaSample();

    StartupSandbox sandbox;
    // Outside every folder active protection watches.
    QTemporaryDir outside;
    int completions = 0;
};

QString text(const char* key);

} // namespace hx::test
