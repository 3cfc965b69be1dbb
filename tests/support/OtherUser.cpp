/*
 * Lets a root test process act as an unprivileged user, in a forked child or a QProcess, or hand
 * files to that user. Both kinds of child drop root through one function, which cannot be undone
 * and so must run only in a child.
 */
#include "support/OtherUser.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

bool canActAsOtherUser()
{
    return ::geteuid() == 0;
}

namespace {

// Between fork and exec too: system calls only.
bool dropToOtherUser()
{
    // Groups go first: once the user id is dropped, the process may no longer change them. Setting
    // the saved ids too leaves no way back to root.
    const gid_t groups[] = { kOtherGid };
    return ::setgroups(1, groups) == 0 && ::setresgid(kOtherGid, kOtherGid, kOtherGid) == 0
        && ::setresuid(kOtherUid, kOtherUid, kOtherUid) == 0;
}

} // namespace

bool runAsOtherUser(const std::function<bool()>& action)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(dropToOtherUser() && action() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void startsAsOtherUser(QProcess& process)
{
    process.setChildProcessModifier([]() {
        if (!dropToOtherUser())
            ::_exit(127);
    });
}

bool giveToOtherUser(const QString& path)
{
    bool given = ::lchown(QFile::encodeName(path).constData(), kOtherUid, kOtherGid) == 0;
    QDirIterator below(
        path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // lchown stands before "&& given", so one failure does not stop the rest.
    while (below.hasNext())
        given = ::lchown(QFile::encodeName(below.next()).constData(), kOtherUid, kOtherGid) == 0 && given;
    return given;
}

} // namespace hx::test
