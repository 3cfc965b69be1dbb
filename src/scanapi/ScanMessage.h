#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scanapi {

// One message between the engine library and its scan server processes, over a SOCK_SEQPACKET socket (one message
// per packet): a kind byte, then numbers (little-endian as the host, both ends are the same machine) and strings
// (32-bit length, then bytes).
class ScanMessage
{
public:
    enum Kind : uint8_t
    {
        Init = 'I', // library -> server: product, engine folder, definitions folder, temporary folder, key file
        Ready = 'R', // server -> library: result code, definitions digest
        Connect = 'C', // library -> server, with a socket: fork a scanning process that serves it
        Hello = 'H', // scanning process -> library, with a pidfd of itself when it has one: ready to scan
        Scan = 'S', // library -> scanning process, with the open file: options, limits, the path that names it
        Match = 'M', // scanning process -> library: one signature name
        Done = 'D', // scanning process -> library: result code; ends the answer to a scan
    };

    explicit ScanMessage(Kind kind);

    Kind kind() const { return Kind(m_bytes.front()); }
    ScanMessage& add(uint64_t number);
    ScanMessage& add(const std::string& text);

    // Reads the next field; nullopt when the message ends first (a malformed message).
    std::optional<uint64_t> number();
    std::optional<std::string> text();

    // False when the peer is gone. descriptor, when not -1, travels along (SCM_RIGHTS).
    bool send(int socket, int descriptor = -1) const;
    // nullopt at the peer's end or on a malformed packet; descriptor, when asked for, receives one passed along.
    static std::optional<ScanMessage> receive(int socket, int* descriptor = nullptr);

private:
    ScanMessage() = default;
    bool take(void* out, size_t size);

    std::vector<char> m_bytes;
    size_t m_read = 1;
};

} // namespace scanapi
