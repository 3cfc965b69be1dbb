/*
 * Keeps one private folder for each running client and uses the folder names as the register of
 * who runs what. create() checks the base folder, clears out leftovers through runningClients()
 * and then makes a folder named after the caller, this process and its start time.
 * runningClients() reads those names back and compares each start time with /proc, so a recycled
 * process id does not pass for a live client. The object owns its folder and deletes it when
 * destroyed, unless it was moved from.
 */
#include "ovpncli/InstanceFolder.h"

#include "privileged/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ovpncli {
namespace {

// The base folder must be ours alone: a real directory owned by us, closed to everyone else.
bool prepareBase(const std::string& base, std::string& error)
{
    // A base folder that already exists is fine here, but it has to pass the same checks below as
    // a new one.
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        error = base + ": " + std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link to a directory fails S_ISDIR. Mode 0750
    // leaves 050 after the mask and is refused; 0700 leaves 0.
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0) {
        error = base + ": not a private folder";
        return false;
    }
    return true;
}

// Empty when the link cannot be read. readlink adds no terminating zero, so the returned length
// sets the end of the string.
std::string readLink(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

// Goes one level deep: it unlinks the entries, then removes the folder, which fails if a
// subdirectory remains. Errors are ignored.
void removeTree(const std::string& path)
{
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((path + '/' + name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(path.c_str());
}

struct FolderName
{
    uid_t uid = 0;
    pid_t pid = 0;
    // Kept as text, since it is only compared for equality.
    std::string startTime;
};

// "1000-4321-98765" gives uid 1000, pid 4321 and start time "98765". Names of another form, "."
// and ".." among them, give nothing, so runningClients() neither reports nor deletes them.
std::optional<FolderName> parseFolderName(const std::string& name)
{
    FolderName parsed;
    char dash1 = 0;
    char dash2 = 0;
    std::istringstream in(name);
    if (!(in >> parsed.uid >> dash1 >> parsed.pid >> dash2 >> parsed.startTime) || dash1 != '-' || dash2 != '-'
        || parsed.pid <= 0)
        return std::nullopt;
    return parsed;
}

std::string programOf(const std::string& procLink)
{
    // A program replaced by an upgrade while running reads as "<path> (deleted)".
    std::string path = readLink(procLink);
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

} // namespace

std::string processStartTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name (field 2) may hold blanks; count fields after its closing parenthesis.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    // Skipping the parenthesis and the blank after it makes field 3 the first one read. The loop
    // leaves field 22 in value; a line that ends sooner makes the result empty.
    std::istringstream fields(stat.substr(close + 2));
    std::string value;
    for (int i = 3; i <= 22 && fields >> value; ++i) { }
    return fields ? value : std::string();
}

std::optional<InstanceFolder> InstanceFolder::create(const std::string& base, uid_t caller, std::string& error)
{
    if (!prepareBase(base, error))
        return std::nullopt;
    runningClients(base, caller); // tidies folders left by clients that were killed
    const pid_t self = ::getpid();
    const std::string path
        = base + '/' + std::to_string(caller) + '-' + std::to_string(self) + '-' + processStartTime(self);
    if (::mkdir(path.c_str(), 0700) != 0) {
        error = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return InstanceFolder(path);
}

InstanceFolder::InstanceFolder(std::string path)
    : m_path(std::move(path))
{
}

InstanceFolder::InstanceFolder(InstanceFolder&& other) noexcept
    : m_path(std::move(other.m_path))
{
    // A moved-from string need not be empty, and the old object's destructor would then delete the
    // folder the new one owns.
    other.m_path.clear();
}

InstanceFolder::~InstanceFolder()
{
    if (!m_path.empty())
        removeTree(m_path);
}

bool InstanceFolder::writeFile(const std::string& name, const std::string& data, std::string& error) const
{
    const std::string path = file(name);
    // O_EXCL demands a new file, so writing the same name twice fails instead of replacing the
    // first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = privileged::writeAll(fd, data);
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    if (::close(fd) != 0 || !written) {
        error = path + ": could not be written";
        return false;
    }
    return true;
}

std::vector<pid_t> InstanceFolder::runningClients(const std::string& base, uid_t caller)
{
    std::vector<pid_t> clients;
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return clients;
    // Stale folders are gathered first and removed once the listing is closed, so the directory
    // does not change while it is read. They go whichever user they belong to.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<FolderName> folder = parseFolderName(entry->d_name);
        if (!folder)
            continue;
        // The process that made the folder is gone: its id is free or was given to another process.
        if (processStartTime(folder->pid) != folder->startTime)
            stale.push_back(base + '/' + entry->d_name);
        else if (folder->uid == caller && folder->pid != ::getpid()
            && programOf("/proc/" + std::to_string(folder->pid) + "/exe") == programOf("/proc/self/exe"))
            clients.push_back(folder->pid);
    }
    ::closedir(dir);
    for (const std::string& path : stale)
        removeTree(path);
    return clients;
}

} // namespace ovpncli
