// Splits a downloader address into the parts a transfer needs, and joins them back into the address
// as the downloader reports it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct UrlParts {
    bool https = false;
    std::string host;      // without user name, password and port
    std::string port;      // as written after the host's colon; empty when none
    std::string user;      // user name and password serve the one transfer only and never read back
    std::string password;
    bool hasCredentials = false;
    std::string path;      // everything behind the host's "/", query included
};

// "https://" at the start (any case) selects TLS and is dropped. Otherwise, when "http://" occurs
// anywhere in any letter case, the first seven characters are dropped. The host runs to the next
// "/"; a user name and password in front of an "@" and a port behind a colon are taken out of it.
UrlParts SplitUrl(std::string_view text);

// The scheme, the host (with its port when that is not the scheme's default), "/" when the host is
// not empty, and the path. Never the user name or password.
std::string ReadBackUrl(const UrlParts& parts);

// The full address for the transfer itself, credentials and port included.
std::string TransferUrl(const UrlParts& parts);

}  // namespace platform
