#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ovpncli {

// The root-only folder of one running client ("<base>/<uid>-<pid>-<start time>"), holding the filtered configuration
// and the management socket. Its name records who started the client, so that "--stop" finds a caller's own clients
// and nobody else's; the start time tells a live client from a recycled process id.
class InstanceFolder
{
public:
    static std::optional<InstanceFolder> create(const std::string& base, uid_t caller, std::string& error);

    InstanceFolder(InstanceFolder&& other) noexcept;
    InstanceFolder& operator=(InstanceFolder&&) = delete;
    ~InstanceFolder();

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + '/' + name; }

    // Writes a file readable by root only.
    bool writeFile(const std::string& name, const std::string& data, std::string& error) const;

    // The live clients that `caller` started (their process ids); folders of clients that are gone are removed.
    static std::vector<pid_t> runningClients(const std::string& base, uid_t caller);

private:
    explicit InstanceFolder(std::string path);

    std::string m_path;
};

// The start time of a process (field 22 of /proc/<pid>/stat), empty when it does not exist.
std::string processStartTime(pid_t pid);

} // namespace ovpncli
