// Splits a downloader address into the parts a transfer needs, and joins them back into the address
// as the downloader reports it; decides which addresses a transfer may go to at all.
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
    // The address as written, without its user name and password, when it names a scheme other
    // than http or https; "" otherwise. Such an address is never requested.
    std::string otherScheme;
};

// "http://" or "https://" at the start (any case) selects the scheme and is dropped; an address
// without a scheme is taken as http://. One with any other scheme ("file:", "ftp://") is split no
// further: otherScheme holds it. A colon after the first word is a scheme's unless a port number
// or an "@" follows it ("host:8080/a.jad", "me:secret@host/a.jad"). The host runs to the next "/";
// a user name and password in front of an "@" and a port behind a colon are taken out of it.
UrlParts SplitUrl(std::string_view text);

// The reason an address is not requested at all, or "" when it may be.
std::string RefusedAddress(const UrlParts& parts);

// The scheme, the host (with its port when that is not the scheme's default), "/" unless nothing
// follows the scheme, and the path. Never the user name or password.
std::string ReadBackUrl(const UrlParts& parts);

// The full address for the transfer itself, credentials and port included.
std::string TransferUrl(const UrlParts& parts);

// %xx sequences decoded, as user names and passwords are written in an address: what the server
// is sent for them.
std::string PercentDecode(std::string_view text);

// Gives `to` the user name and password of `from` when it carries none of its own and names the
// same scheme, host and port: they are never sent to another server.
void LendCredentials(const UrlParts& from, UrlParts& to);

// The reason a redirect from an address of the given scheme to `location` is not followed, or ""
// when it may be: only to http or https, and never from https to http, so that what was asked for
// over TLS never travels in the clear.
std::string RefusedRedirect(bool fromHttps, std::string_view location);

}  // namespace platform
