/*
 * Installs an update package for a desktop user through a chain of checks, where the first failure
 * ends the run with a one-line reason. installUpdate() reads both files as the caller, copies the
 * package into a WorkFolder, has the signature verified, asks the dpkg tools through run() about
 * name, architecture and version, and hands the private copy to apt-get. The order matters: no
 * tool parses the package before its signature has been verified.
 */
#include "updatehelper/PackageInstall.h"

#include "privileged/OwnedFile.h"
#include "privileged/WriteAll.h"
#include "updatehelper/PackageSignature.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace updatehelper {
namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;
// Used when the trust folder holds no usable "package" file.
constexpr const char* kDefaultPackage = "harlix-antivirus";

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // A non-blank character exists here, so the second search finds one too: "  a b \n" has its
    // first at 2 and its last at 4, which gives 3 characters.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lastLine(const std::string& text)
{
    // Trimmed first, or a final line end would make the last line empty.
    const std::string body = trimmed(text);
    const auto end = body.rfind('\n');
    return end == std::string::npos ? body : body.substr(end + 1);
}

// A private folder only root can enter, removed with everything in it when the run ends.
class WorkFolder
{
public:
    explicit WorkFolder(const std::string& parent)
    {
        // mkdtemp() fills in the X characters in place and creates the folder with mode 0700. On
        // failure m_path stays empty and ok() is false.
        std::string pattern = parent + "/harlix-update.XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~WorkFolder()
    {
        // Without a folder, file() would name "/update.deb" in the root folder.
        if (m_path.empty())
            return;
        ::unlink(file().c_str());
        ::rmdir(m_path.c_str());
    }
    // A copy would delete the folder while the other object still uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ok() const { return !m_path.empty(); }
    // apt-get takes an argument as a local package file when it contains a slash and ends in
    // ".deb".
    std::string file() const { return m_path + "/update.deb"; }

private:
    std::string m_path;
};

bool writeNew(const std::string& path, const std::string& data)
{
    // O_EXCL makes an existing file or link of that name an error instead of writing into it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = privileged::writeAll(fd, data) && ::fsync(fd) == 0;
    // close() stands first so that it runs even after a failed write; its own failure counts as
    // well.
    return ::close(fd) == 0 && ok;
}

// "Package: x" lines of dpkg-deb --field.
std::map<std::string, std::string> controlFields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Split at the first colon, so "Version: 1:2.0" gives "Version" and "1:2.0". A line that
        // starts with a blank continues the field above and is skipped.
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && !line.starts_with(' '))
            fields[line.substr(0, colon)] = trimmed(line.substr(colon + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

// The package name the installation expects, from a root-only file of the trust folder.
std::string expectedPackage(const std::string& trustFolder)
{
    const int fd = ::open((trustFolder + "/package").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return kDefaultPackage;
    struct stat info
    {
    };
    std::array<char, 256> buffer {};
    // Stays -1 unless the file is regular, owned by root and not writable by group or others; the
    // default name is used then.
    ssize_t n = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 && !(info.st_mode & (S_IWGRP | S_IWOTH)))
        n = ::read(fd, buffer.data(), buffer.size() - 1);
    ::close(fd);
    const std::string name = n > 0 ? trimmed(std::string(buffer.data(), std::size_t(n))) : std::string();
    return name.empty() ? kDefaultPackage : name;
}

// The "refused: " prefix marks a package or signature that did not pass a check. A failed private
// copy or a failed apt-get run is reported without it.
Outcome refused(const std::string& why)
{
    return { false, "refused: " + why };
}

} // namespace

std::string defaultTrustFolder()
{
    std::array<char, PATH_MAX> self {};
    // readlink() does not terminate its result, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    std::string path(self.data(), std::size_t(n));
    // <prefix>/libexec/harlix-antivirus/harlix-update-helper -> <prefix>
    for (int up = 0; up < 3; ++up)
        path = path.substr(0, path.rfind('/'));
    return path + "/share/harlix-antivirus/update";
}

// Starts the program without a shell, so blanks or quotes in an argument have no special meaning.
// The first argument names the program and must be there. The status stays -1 when the pipe or the
// fork fails, and is 127 when the program cannot be executed.
RunResult run(const std::vector<std::string>& arguments)
{
    RunResult result;
    int pipeFds[2] = { -1, -1 };
    // O_CLOEXEC closes both original ends at exec, while the dup2() copies survive as the child's
    // output. The parent closes its own write end too, since read() would otherwise wait forever
    // for the end of the data.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The program sees just these three variables and nothing of the caller's environment.
        // LC_ALL=C keeps its messages untranslated.
        char* environment[] = { const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
            const_cast<char*>("DEBIAN_FRONTEND=noninteractive"), const_cast<char*>("LC_ALL=C"), nullptr };
        ::execvpe(argv.front(), argv.data(), environment);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Keep the end: a failing tool says why last.
        result.output.append(buffer, std::size_t(n));
        // With 70000 bytes collected, the first 4464 are dropped and 65536 remain.
        if (result.output.size() > kMaxOutput)
            result.output.erase(0, result.output.size() - kMaxOutput);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A program ended by a signal gives -1, which the checks for 0 below treat as a failure.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Outcome installUpdate(
    const std::string& packagePath, const std::string& signaturePath, uid_t caller, const Installation& installation)
{
    const privileged::OwnedFileContents package
        = privileged::readOwnedFile(packagePath, caller, installation.maxPackageSize);
    if (!package.ok)
        return refused(package.error);
    const privileged::OwnedFileContents signature = privileged::readOwnedFile(signaturePath, caller, 4096);
    if (!signature.ok)
        return refused(signature.error);

    // From here on only the private copy is used: the user's file may change under us, the copy cannot.
    WorkFolder work(installation.workParent);
    if (!work.ok() || !writeNew(work.file(), package.data))
        return { false, "cannot make a private copy of the package in " + installation.workParent };
    std::string error;
    // The bytes in memory are verified. The private file was written from the same bytes, so the
    // verdict holds for it too.
    if (!verifySignature(package.data, signature.data, installation.trustFolder + "/keys", &error))
        return refused(error);

    // Asked for several fields, dpkg-deb prints "Name: value" lines, the form controlFields()
    // reads; for a single field it would print the bare value.
    const RunResult fieldsRun = run({ "dpkg-deb", "--field", work.file(), "Package", "Version", "Architecture" });
    if (fieldsRun.status != 0)
        return refused("not a Debian package");
    // Not const, because operator[] inserts an empty string for a field that is absent. A missing
    // "Package" then fails the comparison below.
    std::map<std::string, std::string> fields = controlFields(fieldsRun.output);
    const std::string expected = expectedPackage(installation.trustFolder);
    if (fields["Package"] != expected)
        return refused("the package is \"" + fields["Package"] + "\", not \"" + expected + "\"");
    const std::string architecture = trimmed(run({ "dpkg", "--print-architecture" }).output);
    if (fields["Architecture"] != "all" && fields["Architecture"] != architecture)
        return refused("the package is for " + fields["Architecture"] + ", not " + architecture);
    const RunResult installedRun = run({ "dpkg-query", "--show", "--showformat=${Version}", expected });
    const std::string installed = trimmed(installedRun.output);
    // A query that succeeds but prints no version also counts as not installed.
    if (installedRun.status != 0 || installed.empty())
        return refused(expected + " is not installed");
    const std::string& version = fields["Version"];
    // dpkg answers through its exit status, 0 when the relation holds. "gt" is strict, so the
    // installed version itself and older ones are refused, as they are when dpkg cannot run.
    if (version.empty() || run({ "dpkg", "--compare-versions", version, "gt", installed }).status != 0)
        return refused("version " + version + " is not newer than the installed " + installed);

    // Another package manager run (e.g. unattended upgrades) holds the lock for a while: wait for it, within reason.
    const RunResult install = run({ "apt-get", "-o", "DPkg::Lock::Timeout=120", "install", "--yes", "--quiet",
        "--no-install-recommends", work.file() });
    if (install.status != 0)
        return { false, "apt-get could not install the package: " + lastLine(install.output) };
    return { true, "installed " + expected + " " + version };
}

} // namespace updatehelper
