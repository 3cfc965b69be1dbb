/*
 * Checks an openvpn client configuration against a list of allowed directives and writes a new one
 * from the parts that passed. Filter walks the text line by line: a line is checked for control
 * characters, split into tokens and then handled as an inline block, as the credentials directive
 * or by its entry in kRules. The output is rebuilt from the checked tokens, so openvpn reads what
 * was checked and not the source line. The first refusal ends the run with an error, and the text
 * gathered so far is not handed out. The path of the credentials file is returned beside the text
 * and does not appear in it.
 */
#include "ovpncli/ConfigFilter.h"

#include "ovpncli/Quoting.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace ovpncli {
namespace {

using Args = std::vector<std::string>;

constexpr std::size_t kMaxConfigSize = 1024 * 1024;
// Measured after quotes and escapes are resolved: 256 bytes pass, 257 do not. Lines inside an
// inline block are not tokenized and so have no such limit.
constexpr std::size_t kMaxTokenSize = 256;

// Nine digits at most keep the value within a 32-bit int (999999999 is below 2147483647). Signs,
// blanks and empty values fail.
bool isDigits(std::string_view s, std::size_t maxLength = 9)
{
    return !s.empty() && s.size() <= maxLength
        && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters and digits are compared by range and not with isalnum, so the locale has no influence.
// An empty value fails, which quoted() relies on.
bool charsIn(std::string_view s, std::string_view extra)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [extra](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || extra.find(c) != std::string_view::npos;
    });
}

bool oneOf(std::string_view s, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), s) != words.end();
}

// Names of ciphers, digests, curves and the like.
bool isName(std::string_view s)
{
    // The colon lets a whole list such as "AES-256-GCM:AES-128-GCM" pass as one value; a slash or
    // a blank does not pass.
    return charsIn(s, "_-.:+");
}

// Host names and addresses (also the route keywords such as vpn_gateway); never an option-like "-x".
bool isHost(std::string_view s)
{
    return s.size() <= 253 && s.front() != '-' && charsIn(s, ".:-_/");
}

bool isPort(std::string_view s)
{
    // The digit check comes first because std::stoi throws on text without a number; five digits
    // also cannot overflow it. "0" and "65536" fail, "00080" passes as 80.
    return isDigits(s, 5) && std::stoi(std::string(s)) >= 1 && std::stoi(std::string(s)) <= 65535;
}

bool isProto(std::string_view s)
{
    return oneOf(s, { "udp", "udp4", "udp6", "tcp", "tcp4", "tcp6", "tcp-client", "tcp4-client", "tcp6-client" });
}

// Free text such as a certificate name: printable, written back quoted.
bool isText(std::string_view s)
{
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and fail. Empty text passes here, unlike in charsIn.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

bool allArgs(const Args& a, bool (*check)(std::string_view))
{
    // True for an empty list, so a directive whose values are optional passes without any.
    return std::all_of(a.begin(), a.end(), [check](const std::string& s) { return check(s); });
}

bool numbers(const Args& a)
{
    return allArgs(a, [](std::string_view s) { return isDigits(s); });
}

// One allowed directive. The argument count is tested before check is called, so a check may use
// the first minArgs arguments directly but must look at the size before it touches a later one.
struct Rule
{
    std::string_view name;
    std::size_t minArgs;
    std::size_t maxArgs;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    bool (*check)(const Args&);
};

bool noCheck(const Args&)
{
    return true;
}

// The directives a client configuration from our backend may hold; everything else is refused.
const std::array kRules = {
    Rule { "client", 0, 0, noCheck },
    Rule { "tls-client", 0, 0, noCheck },
    Rule { "pull", 0, 0, noCheck },
    Rule { "nobind", 0, 0, noCheck },
    Rule { "persist-key", 0, 0, noCheck },
    Rule { "persist-tun", 0, 0, noCheck },
    Rule { "float", 0, 0, noCheck },
    Rule { "remote-random", 0, 0, noCheck },
    Rule { "auth-nocache", 0, 0, noCheck },
    Rule { "mute-replay-warnings", 0, 0, noCheck },
    Rule { "route-nopull", 0, 0, noCheck },
    Rule { "block-ipv6", 0, 0, noCheck },
    Rule { "dev", 1, 1,
        [](const Args& a) {
            // "tun", "tun0" and "tap123" pass; "tunnel" and "tun1234" fail, as at most three
            // digits may follow the prefix.
            const std::string_view d = a[0];
            return (d.starts_with("tun") || d.starts_with("tap")) && (d.size() == 3 || isDigits(d.substr(3), 3));
        } },
    Rule { "dev-type", 1, 1,
        [](const Args& a) {
            return oneOf(a[0], { "tun", "tap" });
        } },
    Rule { "topology", 1, 1,
        [](const Args& a) {
            return oneOf(a[0], { "subnet", "net30", "p2p" });
        } },
    Rule { "proto", 1, 1, [](const Args& a) { return isProto(a[0]); } },
    Rule { "remote", 1, 3,
        [](const Args& a) {
            // Port and protocol are optional, but the order is fixed: a protocol can be given only
            // after a port.
            return isHost(a[0]) && (a.size() < 2 || isPort(a[1])) && (a.size() < 3 || isProto(a[2]));
        } },
    Rule { "port", 1, 1, [](const Args& a) { return isPort(a[0]); } },
    Rule { "rport", 1, 1, [](const Args& a) { return isPort(a[0]); } },
    Rule { "resolv-retry", 1, 1, [](const Args& a) { return a[0] == "infinite" || isDigits(a[0]); } },
    Rule { "connect-retry", 1, 2, numbers },
    Rule { "connect-retry-max", 1, 1, numbers },
    Rule { "connect-timeout", 1, 1, numbers },
    Rule { "server-poll-timeout", 1, 1, numbers },
    Rule { "hand-window", 1, 1, numbers },
    Rule { "tran-window", 1, 1, numbers },
    Rule { "reneg-sec", 1, 2, numbers },
    Rule { "ping", 1, 1, numbers },
    Rule { "ping-restart", 1, 1, numbers },
    Rule { "ping-exit", 1, 1, numbers },
    Rule { "keepalive", 2, 2, numbers },
    Rule { "inactive", 1, 2, numbers },
    Rule { "explicit-exit-notify", 0, 1, numbers },
    Rule { "verb", 1, 1, numbers },
    Rule { "mute", 1, 1, numbers },
    Rule { "sndbuf", 1, 1, numbers },
    Rule { "rcvbuf", 1, 1, numbers },
    Rule { "txqueuelen", 1, 1, numbers },
    Rule { "tun-mtu", 1, 1, numbers },
    Rule { "link-mtu", 1, 1, numbers },
    Rule { "fragment", 1, 1, numbers },
    Rule { "mssfix", 0, 2,
        [](const Args& a) {
            // The second value is a keyword and not a number, so the shared numbers check does not
            // fit here.
            return a.empty() || (isDigits(a[0]) && (a.size() < 2 || oneOf(a[1], { "mtu", "fixed" })));
        } },
    Rule { "route-delay", 0, 2, numbers },
    Rule { "route-metric", 1, 1, numbers },
    Rule { "cipher", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "data-ciphers", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "data-ciphers-fallback", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "ncp-ciphers", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "auth", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "tls-cipher", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "tls-ciphersuites", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "tls-groups", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "ecdh-curve", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule {
        "tls-version-min", 1, 2, [](const Args& a) { return isName(a[0]) && (a.size() < 2 || a[1] == "or-highest"); } },
    Rule { "tls-version-max", 1, 1, [](const Args& a) { return isName(a[0]); } },
    Rule { "remote-cert-tls", 1, 1, [](const Args& a) { return a[0] == "server"; } },
    Rule { "remote-cert-ku", 1, 6, [](const Args& a) { return allArgs(a, isName); } },
    Rule { "remote-cert-eku", 1, 1, [](const Args& a) { return isText(a[0]); } },
    Rule { "verify-x509-name", 1, 2,
        [](const Args& a) {
            return isText(a[0]) && (a.size() < 2 || oneOf(a[1], { "name", "name-prefix", "subject" }));
        } },
    Rule { "key-direction", 1, 1,
        [](const Args& a) {
            return oneOf(a[0], { "0", "1" });
        } },
    Rule { "comp-lzo", 0, 1,
        [](const Args& a) {
            return a.empty() || oneOf(a[0], { "yes", "no", "adaptive" });
        } },
    Rule { "compress", 0, 1,
        [](const Args& a) {
            return a.empty() || oneOf(a[0], { "lz4", "lz4-v2", "lzo", "stub", "stub-v2" });
        } },
    Rule { "allow-compression", 1, 1,
        [](const Args& a) {
            // The value "yes" is left out and therefore refused.
            return oneOf(a[0], { "no", "asym" });
        } },
    Rule { "redirect-gateway", 0, 8,
        [](const Args& a) {
            return std::all_of(a.begin(), a.end(), [](const std::string& f) {
                return oneOf(
                    f, { "local", "autolocal", "def1", "bypass-dhcp", "bypass-dns", "block-local", "ipv6", "!ipv4" });
            });
        } },
    Rule { "route", 1, 4, [](const Args& a) { return allArgs(a, isHost); } },
    Rule { "route-ipv6", 1, 3, [](const Args& a) { return allArgs(a, isHost); } },
    Rule { "dhcp-option", 1, 2, [](const Args& a) { return isName(a[0]) && (a.size() < 2 || isHost(a[1])); } },
    Rule { "pull-filter", 2, 2,
        [](const Args& a) {
            // The pattern may hold blanks, for example "dhcp-option DNS"; quoted() puts it back in
            // quotes so that it stays one argument.
            return oneOf(a[0], { "accept", "ignore", "reject" }) && isText(a[1]);
        } },
};

// Certificates and keys, accepted only inline.
constexpr std::array kInlineBlocks
    = { std::string_view("ca"), std::string_view("cert"), std::string_view("key"), std::string_view("tls-auth"),
          std::string_view("tls-crypt"), std::string_view("tls-crypt-v2"), std::string_view("extra-certs") };

// Well-known directives refused with a reason the user can act on.
std::string refusalReason(std::string_view name)
{
    // These lists choose the wording of the message and nothing else. A name is refused because
    // kRules lacks it, so taking it out of a list here does not allow it.
    if (oneOf(name,
            { "up", "down", "route-up", "route-pre-down", "ipchange", "tls-verify", "auth-user-pass-verify",
                "client-connect", "client-disconnect", "learn-address", "script-security", "setenv", "setenv-safe",
                "up-delay", "down-pre", "iproute" }))
        return "scripts are not allowed";
    if (name == "plugin")
        return "plugins are not allowed";
    // The prefix also covers the longer names that begin with this word.
    if (name.starts_with("management"))
        return "the management interface is ours";
    if (oneOf(name,
            { "log", "log-append", "syslog", "status", "status-version", "writepid", "daemon", "cd", "chroot", "config",
                "tmp-dir", "user", "group" }))
        return "the client does not write or change files or privileges";
    // Reached when a name such as "ca" is used as a directive with a file name instead of as a
    // block.
    if (std::find(kInlineBlocks.begin(), kInlineBlocks.end(), name) != kInlineBlocks.end())
        return "certificates and keys must be given inline";
    return "it is not among the allowed client directives";
}

const Rule* findRule(std::string_view name)
{
    // The match is exact and case-sensitive. The pointer stays valid because the table lasts as
    // long as the program.
    const auto it = std::find_if(kRules.begin(), kRules.end(), [name](const Rule& r) { return r.name == name; });
    return it == kRules.end() ? nullptr : &*it;
}

// Splits one line as openvpn does: blanks separate tokens, quotes group, a backslash escapes the next character and
// a token starting with '#' or ';' starts a comment.
std::optional<Args> tokenize(std::string_view line, std::string& error)
{
    Args tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Tested only where a token begins, so "a#b" stays one token while "a #b" ends after "a".
        if (i >= line.size() || line[i] == '#' || line[i] == ';')
            break;
        std::string token;
        // A quote does not end the token: ab"c d"e becomes the single token "abc de", and a pair
        // of quotes with nothing between them becomes an empty token.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            const char c = line[i];
            if (c == '"' || c == '\'') {
                std::size_t j = i + 1;
                while (j < line.size() && line[j] != c) {
                    // A backslash escapes inside double quotes only; between single quotes it is
                    // an ordinary character. The bound keeps j on the line when the backslash is
                    // its last character.
                    if (c == '"' && line[j] == '\\' && j + 1 < line.size())
                        ++j;
                    token += line[j++];
                }
                if (j >= line.size()) {
                    error = "unterminated quote";
                    return std::nullopt;
                }
                i = j + 1;
            } else if (c == '\\' && i + 1 < line.size()) {
                token += line[i + 1];
                i += 2;
            } else {
                token += c;
                ++i;
            }
        }
        if (token.size() > kMaxTokenSize) {
            error = "a value is too long";
            return std::nullopt;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Tokenizing has removed the quotes, so values that need them get them back. '#', ';', blanks and
// backslashes are not in the plain set, and an empty value is quoted too, as it would otherwise
// vanish from the line.
std::string quoted(const std::string& arg)
{
    return charsIn(arg, "._:/+=,@-!") ? arg : openvpnQuoted(arg);
}

bool hasControlCharacters(std::string_view line)
{
    // Tab is allowed because it separates tokens. A carriage return inside a line is refused,
    // since nextLine strips just one at the end.
    return std::any_of(line.begin(), line.end(),
        [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; });
}

// Holds the state of one pass over one text. Position, line number and result build up as it goes,
// so an object serves for a single run(), and the text it views must outlive it.
class Filter
{
public:
    explicit Filter(std::string_view text)
        : m_text(text)
    {
    }

    FilterResult run()
    {
        if (m_text.size() > kMaxConfigSize)
            return fail("the configuration is too large");
        while (nextLine()) {
            // Comes before tokenizing, so no value can carry a line break or a null byte into the
            // rewritten text.
            if (hasControlCharacters(m_line))
                return fail(at("control characters are not allowed"));
            std::string error;
            const std::optional<Args> tokens = tokenize(m_line, error);
            if (!tokens)
                return fail(at(error));
            // Blank lines and pure comment lines give no tokens and are not copied.
            if (tokens->empty())
                continue;
            // refuse() has already put the line number into m_error, so at() is not applied again.
            if (!handle(*tokens))
                return fail(m_error);
        }
        if (m_result.config.credentialsPath.empty())
            return fail("the configuration names no credentials file (auth-user-pass)");
        m_result.ok = true;
        return m_result;
    }

private:
    bool nextLine()
    {
        if (m_pos >= m_text.size())
            return false;
        // Without a further newline find gives npos, and the minimum turns that into the end of
        // the text. For "a\r\nb" the lines are "a" and "b", and m_pos ends at 5, one past the size
        // of 4, which the test above takes as the end.
        const std::size_t end = std::min(m_text.find('\n', m_pos), m_text.size());
        m_line = m_text.substr(m_pos, end - m_pos);
        if (m_line.ends_with('\r'))
            m_line.remove_suffix(1);
        m_pos = end + 1;
        ++m_lineNumber;
        return true;
    }

    std::string at(const std::string& what) const { return "line " + std::to_string(m_lineNumber) + ": " + what; }

    FilterResult fail(const std::string& error)
    {
        // Starts from a new result instead of m_result, so a failed run does not give out a
        // half-built configuration.
        FilterResult result;
        result.error = error;
        return result;
    }

    // Returns false so that handlers can refuse in one statement; run() then picks up the stored
    // text.
    bool refuse(const std::string& error)
    {
        m_error = at(error);
        return false;
    }

    bool handle(const Args& tokens)
    {
        const std::string& first = tokens[0];
        // A closing tag without an opening one is kept out by the test for '/', finds no rule
        // further down and is refused there.
        if (first.size() > 2 && first.front() == '<' && first.back() == '>' && first[1] != '/')
            return tokens.size() == 1 ? copyBlock(first.substr(1, first.size() - 2))
                                      : refuse("an inline block must start on a line of its own");
        // Both spellings lead to the same rule, and the output uses the one without dashes.
        const std::string name = first.starts_with("--") ? first.substr(2) : first;
        const Args args(tokens.begin() + 1, tokens.end());
        // Handled before the table lookup because it has no rule there; without this branch it
        // would be refused.
        if (name == "auth-user-pass")
            return takeCredentials(args);
        const Rule* rule = findRule(name);
        if (!rule)
            return refuse("'" + name + "' is refused: " + refusalReason(name));
        // The order matters: the checks read a[0] without looking at the size.
        if (args.size() < rule->minArgs || args.size() > rule->maxArgs || !rule->check(args))
            return refuse("'" + name + "' has values that are not allowed");
        // The count goes to the session along with the configuration text.
        if (name == "remote")
            ++m_result.config.remotes;
        // For example, --dev "tun0" # main is written as dev tun0, with dashes, needless quotes
        // and the comment gone.
        std::string line = name;
        for (const std::string& arg : args)
            line += ' ' + quoted(arg);
        m_result.config.text += line + '\n';
        return true;
    }

    bool takeCredentials(const Args& args)
    {
        // A stored path is never empty, as it has to begin with '/', so a non-empty one means that
        // the directive was seen before.
        if (args.size() != 1 || !m_result.config.credentialsPath.empty())
            return refuse("'auth-user-pass' must name the credentials file once");
        if (!args[0].starts_with('/'))
            return refuse("the credentials file must be an absolute path");
        m_result.config.credentialsPath = args[0];
        // Written without the path, so openvpn has to ask for the credentials instead of opening
        // the file. The caller reads the file itself.
        m_result.config.text += "auth-user-pass\n";
        return true;
    }

    // Reads on with the same nextLine as run(), so the lines of the block are used up here and
    // line numbers in later errors stay right.
    bool copyBlock(const std::string& tag)
    {
        if (std::find(kInlineBlocks.begin(), kInlineBlocks.end(), tag) == kInlineBlocks.end())
            return refuse("inline block <" + tag + "> is not allowed");
        const std::string close = "</" + tag + ">";
        std::string body;
        while (nextLine()) {
            // Trailing blanks are dropped, leading ones are not: an indented closing tag does not
            // match and is refused for its '<'.
            std::string_view trimmed = m_line;
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
                trimmed.remove_suffix(1);
            // Must come before the test for '<', which the closing tag itself would fail. The
            // block is added to the output only now, when it is complete.
            if (trimmed == close) {
                m_result.config.text += '<' + tag + ">\n" + body + close + '\n';
                return true;
            }
            // Key material is plain text; a tag inside a block would read differently to openvpn than to us.
            if (hasControlCharacters(m_line) || trimmed.find('<') != std::string_view::npos)
                return refuse("unexpected content in <" + tag + ">");
            body += std::string(trimmed) + '\n';
        }
        // The text ran out, so the error carries the number of the last line and not that of the
        // opening tag.
        return refuse("<" + tag + "> is not closed");
    }

    std::string_view m_text;
    // A view into m_text that the next call of nextLine replaces; copyBlock therefore works on its
    // own copy of the tag.
    std::string_view m_line;
    std::size_t m_pos = 0;
    int m_lineNumber = 0;
    std::string m_error;
    FilterResult m_result;
};

} // namespace

FilterResult filterConfig(std::string_view text)
{
    return Filter(text).run();
}

} // namespace ovpncli
