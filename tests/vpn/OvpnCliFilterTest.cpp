/*
 * Feeds small openvpn configurations to filterConfig and checks both outcomes. A refused text must
 * give an error holding a telling fragment, and an empty result text. An accepted one comes back
 * rewritten, with the credentials path moved to a field of its own. The refusal cases share one
 * frame, a good line before and a credentials line after, so that the line under test decides.
 */
#include "ovpncli/ConfigFilter.h"

#include <gtest/gtest.h>

using ovpncli::filterConfig;

namespace {

// Completes a configuration: without a credentials file filterConfig refuses the text anyway, and
// that error would hide the one under test.
const std::string kCredentialsLine = "auth-user-pass /run/user/1000/auth.txt\n";

struct Refusal
{
    const char* name;
    std::string config;
    const char* reason; // a fragment of the error
};

TEST(OvpnCliFilter, RefusesWhatCouldRunCodeTouchFilesOrEscapeTheAllowList)
{
    // An unfamiliar directive such as frobnicate is "not among the allowed", while a known one
    // with bad arguments, such as port 70000 above 65535, fails on its values. "setenv opt up" has
    // to be refused as a script, because openvpn treats what follows "opt" as a directive. The
    // "auth-user-pass twice" case supplies the first of its two lines; the loop appends the
    // second.
    const Refusal cases[] = {
        { "up script", "up /home/u/evil.sh\n", "'up' is refused: scripts" },
        { "down script", "down /bin/sh\n", "scripts" },
        { "route-up script", "route-up /bin/true\n", "scripts" },
        { "tls-verify script", "tls-verify /bin/true\n", "scripts" },
        { "script-security", "script-security 2\n", "scripts" },
        { "setenv escape hatch", "setenv opt up /bin/sh\n", "scripts" },
        { "plugin", "plugin /usr/lib/x.so\n", "plugins" },
        { "management", "management 127.0.0.1 7505\n", "management" },
        { "management option", "management-query-passwords\n", "management" },
        { "log file", "log /etc/passwd\n", "files" },
        { "log-append", "log-append /root/.bashrc\n", "files" },
        { "status file", "status /etc/shadow\n", "files" },
        { "writepid", "writepid /etc/x\n", "files" },
        { "config include", "config /etc/openvpn/other.conf\n", "files" },
        { "chroot", "chroot /\n", "files" },
        { "user switch", "user nobody\n", "privileges" },
        { "ca from a file", "ca /etc/ssl/private/key.pem\n", "inline" },
        { "tls-auth from a file", "tls-auth /root/ta.key 1\n", "inline" },
        { "unknown directive", "frobnicate\n", "not among the allowed" },
        { "dev-node", "dev-node /dev/sda\n", "not among the allowed" },
        { "auth-user-pass twice", "auth-user-pass /a\n", "once" },
        { "relative credentials", "", "absolute" },
        { "dev not a tunnel", "dev eth0\n", "values that are not allowed" },
        { "remote host like an option", "remote -x 1194\n", "values that are not allowed" },
        { "remote port out of range", "remote vpn.example.com 70000\n", "values that are not allowed" },
        { "too many values", "nobind yes\n", "values that are not allowed" },
        { "inline dh", "<dh>\nX\n</dh>\n", "<dh> is not allowed" },
        { "inline credentials", "<auth-user-pass>\nu\np\n</auth-user-pass>\n", "not allowed" },
        { "connection block", "<connection>\nremote a\n</connection>\n", "not allowed" },
        { "unclosed block", "<ca>\nAAAA\n", "not closed" },
        { "tag inside a block", "<ca>\nAAAA\n<key>\n</ca>\n", "unexpected content" },
        { "block start with more text", "<ca> x\n</ca>\n", "line of its own" },
        { "unterminated quote", "verify-x509-name \"server\n", "unterminated quote" },
        { "control character", std::string("verb 3\x1b\n"), "control characters" },
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::string config = "client\n" + c.config;
        // The case is picked by its name, so this string and the one in the table must stay equal.
        // With the absolute line appended instead, the text would hold nothing to refuse.
        if (std::string(c.name) == "relative credentials")
            config += "auth-user-pass auth.txt\n";
        else
            config += kCredentialsLine;
        const ovpncli::FilterResult result = filterConfig(config);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        // The leading "client" line is acceptable by itself, yet nothing of it may come back once
        // a later line is refused.
        EXPECT_TRUE(result.config.text.empty());
    }
}

TEST(OvpnCliFilter, ErrorNamesTheLine)
{
    const ovpncli::FilterResult result = filterConfig("client\n# comment\n\nup /x\n" + kCredentialsLine);
    ASSERT_FALSE(result.ok);
    // rfind with start 0 matches at the very beginning or not at all, which makes this a prefix
    // check.
    EXPECT_EQ(result.error.rfind("line 4: ", 0), 0u) << result.error;
}

TEST(OvpnCliFilter, RefusesConfigurationsWithoutCredentialsFileOrTooLarge)
{
    EXPECT_NE(filterConfig("client\nauth-user-pass\n").error.find("credentials file"), std::string::npos);
    EXPECT_NE(filterConfig("client\n").error.find("credentials file"), std::string::npos);
    // Apart from its length this text is acceptable, as the 2 MiB at the end are one long comment.
    // The limit therefore has to count comments too.
    const std::string huge = "client\n" + kCredentialsLine + std::string(2 * 1024 * 1024, '#');
    EXPECT_NE(filterConfig(huge).error.find("too large"), std::string::npos);
}

TEST(OvpnCliFilter, KeepsAllowedDirectivesInNormalisedFormAndTakesTheCredentialsPath)
{
    const std::string config = "# provider header\r\n"
                               "client\r\n"
                               "--dev tun\n"
                               "proto udp\n"
                               "remote vpn.example.com 1194 udp   ; trailing comment\n"
                               "remote 192.0.2.1\n"
                               "resolv-retry infinite\n"
                               "nobind\n"
                               "persist-key\n"
                               "remote-cert-tls server\n"
                               "verify-x509-name 'server one' name\n"
                               "pull-filter ignore \"route \\\"x\\\"\"\n"
                               "data-ciphers AES-256-GCM:CHACHA20-POLY1305\n"
                               "redirect-gateway def1 bypass-dhcp\n"
                               "key-direction 1\n"
                               "auth-user-pass \"/run/user/1000/my auth.txt\"\n"
                               "<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n"
                               "<tls-crypt>\nabcd\n</tls-crypt>  \n";
    const ovpncli::FilterResult result = filterConfig(config);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.config.credentialsPath, "/run/user/1000/my auth.txt");
    // The whole text is compared, so the order of lines counts as well. Comments, the leading "--"
    // and carriage returns are gone, and 'server one' now stands in double quotes. The credentials
    // directive keeps its place but loses its path.
    EXPECT_EQ(result.config.text,
        "client\n"
        "dev tun\n"
        "proto udp\n"
        "remote vpn.example.com 1194 udp\n"
        "remote 192.0.2.1\n"
        "resolv-retry infinite\n"
        "nobind\n"
        "persist-key\n"
        "remote-cert-tls server\n"
        "verify-x509-name \"server one\" name\n"
        "pull-filter ignore \"route \\\"x\\\"\"\n"
        "data-ciphers AES-256-GCM:CHACHA20-POLY1305\n"
        "redirect-gateway def1 bypass-dhcp\n"
        "key-direction 1\n"
        "auth-user-pass\n"
        "<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n"
        "<tls-crypt>\nabcd\n</tls-crypt>\n");
}

} // namespace
