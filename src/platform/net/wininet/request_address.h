// What WinINet is asked for, worked out from a downloader address: the request target, the port,
// the credentials and where a redirect leads.
//
// WinINet sends the object name it is given nearly as it is (a space becomes %20, other bytes go
// out raw), so the target is built here the way libcurl builds it for the Linux build; both
// systems then send the same request for the same address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/failure/result.h"
#include "platform/net/url_parts.h"

namespace platform::wininet {

// The request target for `path` (everything behind the host's "/", query included), starting with
// "/": the fragment dropped, "." and ".." segments resolved, a space written as %20 in the path and
// as "+" in the query, and every byte above 0x7F as %xx. Fails when the address holds a control
// character, which no request line may carry. A failure here holds only the reason: the caller
// names the address.
Result<std::string> RequestTarget(std::string_view path);

// The port to connect to: the one written in the address, else the scheme's own. Fails when the
// written one is no port number.
Result<std::uint16_t> ConnectPort(const UrlParts& parts);

// The host as WinINet takes it: an IPv6 literal without its brackets.
std::string ConnectHost(const UrlParts& parts);

// The value of an Authorization header that sends a user name and password in the clear ("Basic").
std::string BasicAuthorization(const std::string& user, const std::string& password);

// The address a redirect's Location leads to, from the address that was asked for. The user name
// and password go along only while the scheme, host and port stay the same. Fails when the
// redirect is refused (RefusedRedirect).
Result<UrlParts> FollowLocation(const UrlParts& from, std::string_view location);

}  // namespace platform::wininet
