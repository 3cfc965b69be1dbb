/*
 * Runs useradd to make a system account for a test, looks up its ids and deletes it again through
 * userdel. The other methods depend on m_valid, which is set only once the account exists and was
 * found. give() changes a path's owner, and start() forks a child that takes on the account's ids
 * before it runs the action. The child's exit status carries the action's result to finished(),
 * which also reaps the child.
 */
#include "support/SecondUser.h"

#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

// The process id keeps the names of test programs that run side by side apart; within one process
// the name is the same for each object.
SecondUser::SecondUser(const QString& home)
    : m_name(QStringLiteral("hxsecond%1").arg(::getpid()))
{
    if (::geteuid() != 0) {
        m_error = QStringLiteral("only root can add a user");
        return;
    }
    // Tests running at the same time take turns at the account files: a busy lock is tried again.
    for (int attempt = 0;; ++attempt) {
        QProcess add;
        QStringList arguments { QStringLiteral("--system"), QStringLiteral("--no-create-home"),
            QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin") };
        if (!home.isEmpty())
            arguments << QStringLiteral("--home-dir") << home;
        add.start(QStringLiteral("useradd"), arguments << m_name);
        if (add.waitForFinished(30000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0)
            break;
        if (attempt == 9) {
            m_error = QStringLiteral("useradd failed: ") + QString::fromLocal8Bit(add.readAllStandardError());
            return;
        }
        ::usleep(500000);
    }
    const passwd* entry = ::getpwnam(m_name.toLocal8Bit().constData());
    if (!entry) {
        m_error = QStringLiteral("the new user cannot be looked up");
        return;
    }
    m_uid = entry->pw_uid;
    m_gid = entry->pw_gid;
    m_valid = true;
}

SecondUser::~SecondUser()
{
    if (!m_valid)
        return;
    for (int attempt = 0; attempt < 10; ++attempt) {
        QProcess remove;
        remove.start(QStringLiteral("userdel"), { m_name });
        if (remove.waitForFinished(30000) && remove.exitStatus() == QProcess::NormalExit && remove.exitCode() == 0)
            return;
        ::usleep(500000);
    }
}

bool SecondUser::give(const QByteArray& path) const
{
    return m_valid && ::lchown(path.constData(), m_uid, m_gid) == 0;
}

pid_t SecondUser::start(const std::function<bool()>& action) const
{
    if (!m_valid)
        return -1;
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const gid_t gid = m_gid;
    // The groups go first, because a process that has given up root may no longer change them. If
    // one of the three calls fails, the action does not run and the child exits with 1.
    const bool dropped
        = ::setgroups(1, &gid) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(m_uid, m_uid, m_uid) == 0;
    ::_exit(dropped && action() ? 0 : 1);
}

bool SecondUser::finished(pid_t child)
{
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace hx::test
