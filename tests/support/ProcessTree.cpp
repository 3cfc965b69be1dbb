/*
 * Reads /proc for a process's children and open files. Each answer is a snapshot, and a process
 * that is gone gives an empty list or false.
 */
#include "support/ProcessTree.h"

#include <QDir>

#include <filesystem>
#include <fstream>
#include <string>

namespace hx::test {

std::vector<pid_t> childrenOf(pid_t process)
{
    std::vector<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    // The kernel lists children under the thread that created them, so each thread's list is read.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream list(tasks.filePath(task + QStringLiteral("/children")).toStdString());
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

bool hasOpen(pid_t process, const QByteArray& path)
{
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error).native() == path.toStdString())
            return true;
    }
    return false;
}

} // namespace hx::test
