#pragma once
// The proxy a web-service request goes through. A store's chain sets it in one of two
// places: for one location in location.xml (the caller hands it to the HTTP client), or
// for the whole machine as the system keeps it:
//  - Windows: the Internet settings of the current user (WinHTTP reads them): the manual
//    proxy with its bypass list, or the automatic configuration (a PAC script's address,
//    or WPAD's automatic detection) evaluated for the request's address;
//  - Linux: the environment variables libcurl reads (http_proxy, https_proxy/HTTPS_PROXY,
//    all_proxy/ALL_PROXY, no_proxy/NO_PROXY).
// A request to this machine's loopback never goes through a proxy.

#include <string>
#include <string_view>

namespace kalu {

// Where a request goes.
struct ProxyTarget {
  std::string url;     // the whole address: "http://host:port/path"
  std::string scheme;  // "http" or "https"
  std::string host;
};

// The proxy the system sets for the request, as a URL ("http://proxy:3128"); empty when
// the request goes direct.
std::string SystemProxyFor(const ProxyTarget& target);

// The proxy of a Windows proxy list for the request: `list` holds one "host:port" for
// every scheme, or per scheme "http=host:port;https=host:port;socks=host:port" (entries
// apart by ';' or blanks); `bypass` the names that go direct ('*' matches any text,
// "<local>" any name without a dot). Empty when the request goes direct.
std::string ChooseProxy(std::string_view list, std::string_view bypass, const ProxyTarget& target);

// The proxy of libcurl's environment variables for the request (`variable` reads one,
// nullptr when unset); empty when the request goes direct.
template <typename Variable>
std::string ProxyFromEnvironment(const ProxyTarget& target, Variable variable);

// True for "localhost", "127.x.x.x", "::1" and "[::1]".
bool IsLoopbackHost(std::string_view host);
// A proxy as a URL: "proxy:3128" becomes "http://proxy:3128"; a URL stays as it is.
std::string ProxyUrl(std::string_view proxy);
// A proxy's URL as it may be shown and logged: "http://ana:clave@proxy:3128" without
// "ana:clave@".
std::string ProxyShown(std::string_view url);

// Whether `host` is one of the comma-separated `noProxy` names of libcurl ("*" is all; an
// entry matches the name itself and the names below it).
bool InNoProxyList(std::string_view noProxy, std::string_view host);

template <typename Variable>
std::string ProxyFromEnvironment(const ProxyTarget& target, Variable variable) {
  auto first = [&](std::initializer_list<const char*> names) -> std::string {
    for (const char* name : names) {
      if (const char* value = variable(name); value && *value) return value;
    }
    return {};
  };
  // libcurl reads http_proxy in lower case only (HTTP_PROXY may come from a CGI request).
  std::string proxy =
      target.scheme == "https" ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy"});
  if (proxy.empty()) proxy = first({"all_proxy", "ALL_PROXY"});
  if (proxy.empty() || InNoProxyList(first({"no_proxy", "NO_PROXY"}), target.host)) return {};
  return ProxyUrl(proxy);
}

}  // namespace kalu
