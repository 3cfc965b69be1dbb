/*
 * Packs a kind byte and fields into one packet, sends it, and takes it apart at the other end.
 * Fields carry no type or name, so a reader must call number() and text() in the order the writer
 * called add().
 */
#include "ScanMessage.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace scanapi {

namespace {

// Far above a path and its scan settings; a longer packet is not one of ours.
constexpr size_t kLargestMessage = 64 * 1024;

} // namespace

ScanMessage::ScanMessage(Kind kind)
    : m_bytes(1, char(kind))
{
}

ScanMessage& ScanMessage::add(uint64_t number)
{
    const char* bytes = reinterpret_cast<const char*>(&number);
    m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(number));
    return *this;
}

ScanMessage& ScanMessage::add(const std::string& text)
{
    // With little-endian bytes "ab" becomes 02 00 00 00 61 62. A text too long for 32 bits never
    // leaves: send() refuses the message for its size.
    const auto size = uint32_t(text.size());
    const char* bytes = reinterpret_cast<const char*>(&size);
    m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(size));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

bool ScanMessage::take(void* out, size_t size)
{
    // m_read starts at 1, past the kind byte, and never passes the end, so this subtraction cannot
    // wrap.
    if (m_bytes.size() - m_read < size)
        return false;
    std::memcpy(out, m_bytes.data() + m_read, size);
    m_read += size;
    return true;
}

std::optional<uint64_t> ScanMessage::number()
{
    uint64_t value = 0;
    return take(&value, sizeof(value)) ? std::optional(value) : std::nullopt;
}

std::optional<std::string> ScanMessage::text()
{
    uint32_t size = 0;
    if (!take(&size, sizeof(size)) || m_bytes.size() - m_read < size)
        return std::nullopt;
    std::string value(m_bytes.data() + m_read, size);
    m_read += size;
    return value;
}

bool ScanMessage::send(int socket, int descriptor) const
{
    // The receiver's buffer has this same size; anything longer would arrive truncated and be
    // dropped there.
    if (m_bytes.size() > kLargestMessage)
        return false;
    iovec part { const_cast<char*>(m_bytes.data()), m_bytes.size() };
    msghdr header {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &descriptor, sizeof(int));
    }
    ssize_t sent;
    do {
        // Without MSG_NOSIGNAL, a peer that is gone would raise SIGPIPE instead of returning an
        // error.
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(m_bytes.size());
}

std::optional<ScanMessage> ScanMessage::receive(int socket, int* descriptor)
{
    // One buffer per thread: a scan receives a few messages per file, and the largest one is rare.
    thread_local std::vector<char> buffer(kLargestMessage);
    iovec part { buffer.data(), buffer.size() };
    msghdr header {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Zeroed, so that after a failed recvmsg the loop below finds no descriptor in it.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t got;
    do {
        // The flag keeps a received descriptor from being inherited by programs this process
        // starts.
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    int passed = -1;
    for (cmsghdr* rights = CMSG_FIRSTHDR(&header); rights != nullptr; rights = CMSG_NXTHDR(&header, rights)) {
        if (rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS
            && rights->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&passed, CMSG_DATA(rights), sizeof(int));
    }
    // A received descriptor is ours to close, so one nobody asked for is closed below. When none
    // arrives *descriptor is not written; callers set it to -1 beforehand.
    const bool wanted = descriptor != nullptr && passed >= 0 && !(header.msg_flags & MSG_CTRUNC);
    if (wanted)
        *descriptor = passed;
    else if (passed >= 0)
        ::close(passed);
    if (got <= 0 || (header.msg_flags & MSG_TRUNC)) {
        if (wanted) {
            ::close(passed);
            *descriptor = -1;
        }
        return std::nullopt;
    }
    ScanMessage message;
    // got is at least 1 here, so kind() has a byte to read.
    message.m_bytes.assign(buffer.data(), buffer.data() + got);
    return message;
}

} // namespace scanapi
