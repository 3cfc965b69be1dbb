#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace hx::test {

// A real account of its own, made with useradd for the life of the object and removed with userdel afterwards: the
// owner of files that the user the program runs as (OtherUser.h) must leave alone. Needs root.
class SecondUser
{
public:
    // With a home, the account's entry in the user database names that folder (which the caller makes and gives it).
    explicit SecondUser(const QString& home = QString());
    ~SecondUser();
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool isValid() const { return m_valid; }
    // Why the account could not be made.
    QString error() const { return m_error; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    QString name() const { return m_name; }
    // Makes the path (a file or folder; links are not followed) this user's.
    bool give(const QByteArray& path) const;
    // Starts the action in a child process that runs as this user, as that user's own programs would act; the child's
    // id, or -1. finished() waits for it and answers whether the action returned true.
    pid_t start(const std::function<bool()>& action) const;
    static bool finished(pid_t child);

private:
    QString m_name;
    QString m_error;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_valid = false;
};

} // namespace hx::test
