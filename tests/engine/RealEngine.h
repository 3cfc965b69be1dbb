#pragma once

#include "engine/bridge/AvManager.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/types.h>

namespace hx::test {

// The real engine library over the project's definitions, in an engine folder of its own, loaded and initialised.
class RealEngine
{
public:
    RealEngine();
    ~RealEngine();

    bool ready() const { return m_ready; }
    AvManager& manager() { return *m_manager; }
    QString folder() const { return m_folder.path(); }

    static QByteArray eicar();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<AvManager> m_manager;
    bool m_ready = false;
};

// Writes a file (making its folders) under root, by the exact bytes of its path; answers the path.
QByteArray writeTreeFile(const QByteArray& root, const QByteArray& relative, const QByteArray& content);

// Writes a file under 24 nested folders of 202-byte names made below root, each relative to the one above: a path of
// about 4,900 bytes, beyond what the system opens at once. Answers the file's path.
QByteArray writeDeepFile(const QByteArray& root, const QByteArray& name, const QByteArray& content);

// Removes a folder and everything in it by the exact bytes of its path (Qt cannot remove names that are not UTF-8).
void removeTreeFolder(const QByteArray& path);

// The scanning processes of the scan servers this process started (a folder scan's workers scan in them).
std::vector<pid_t> scanningProcesses(const QString& serverProgram);

// Scans of a temporary tree with the real engine, one scan worker (each file's notifications on the scanning thread).
class RealEngineTreeTest : public ::testing::Test
{
protected:
    void SetUp() override;

    AvManager& manager() { return m_engine.manager(); }
    QByteArray root() const { return QFile::encodeName(m_tree.path()); }
    QByteArray write(const QByteArray& relative, const QByteArray& content)
    {
        return writeTreeFile(root(), relative, content);
    }

    RealEngine m_engine;
    QTemporaryDir m_tree;
};

} // namespace hx::test
