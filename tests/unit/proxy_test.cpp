// The proxy a request takes from the system's settings: Windows' proxy list and bypass
// list, libcurl's environment variables.

#include "platform/proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace kalu {
namespace {

TEST(Proxy, TheSystemsSettingsChooseTheProxyOfEachRequest) {
  struct Case {
    const char* what;
    const char* list;    // Windows' proxy list
    const char* bypass;  // and its bypass list
    const char* scheme;
    const char* host;
    const char* proxy;  // chosen; empty: direct
  };
  const Case cases[] = {
      {"one proxy for every scheme", "127.0.0.1:3128", "", "http", "transporte.kalu.com.mx",
       "http://127.0.0.1:3128"},
      {"per scheme", "http=p1:80;https=p2:443", "", "https", "transporte.kalu.com.mx",
       "http://p2:443"},
      {"per scheme, apart by blanks", "ftp=f:21 http=p1:80", "", "http", "x.mx", "http://p1:80"},
      {"no entry for the scheme", "ftp=f:21", "", "http", "x.mx", ""},
      {"socks", "socks=s:1080", "", "http", "x.mx", "socks4://s:1080"},
      {"a URL stays as it is", "http://p:8080", "", "http", "x.mx", "http://p:8080"},
      {"bypassed by a wildcard", "p:80", "*.kalu.com.mx;intranet", "http", "Transporte.Kalu.com.mx",
       ""},
      {"bypassed with a port", "p:80", "intranet:8080", "http", "intranet", ""},
      {"<local>: a name without a dot", "p:80", "<local>", "http", "servidor", ""},
      {"<local>: a name with a dot goes through", "p:80", "<local>", "http", "x.mx", "http://p:80"},
      {"the loopback never", "p:80", "", "http", "127.0.0.1", ""},
      {"localhost never", "p:80", "", "http", "LOCALHOST", ""},
      {"nothing set", "", "", "http", "x.mx", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseProxy(c.list, c.bypass, {"", c.scheme, c.host}), c.proxy) << c.what;
  }
}

TEST(Proxy, AProxyIsShownWithoutItsCredentials) {
  EXPECT_EQ(ProxyShown("http://ana:clave@proxy:3128"), "http://proxy:3128");
  EXPECT_EQ(ProxyShown("http://proxy:3128/ruta@x"), "http://proxy:3128/ruta@x");
  EXPECT_EQ(ProxyShown("http://proxy:3128"), "http://proxy:3128");
}

TEST(Proxy, LibcurlsEnvironmentVariables) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    const char* scheme;
    const char* host;
    const char* proxy;
  };
  const Case cases[] = {
      {"http_proxy", {{"http_proxy", "p:3128"}}, "http", "x.mx", "http://p:3128"},
      {"HTTP_PROXY is not read", {{"HTTP_PROXY", "p:3128"}}, "http", "x.mx", ""},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://s:8080"}}, "https", "x.mx", "http://s:8080"},
      {"all_proxy", {{"ALL_PROXY", "a:1"}}, "https", "x.mx", "http://a:1"},
      {"no_proxy names the domain",
       {{"http_proxy", "p:1"}, {"no_proxy", "y.mx, .kalu.mx"}},
       "http",
       "central.kalu.mx",
       ""},
      {"no_proxy names another",
       {{"http_proxy", "p:1"}, {"NO_PROXY", "kalu.mx"}},
       "http",
       "otrokalu.mx",
       "http://p:1"},
      {"no_proxy *", {{"http_proxy", "p:1"}, {"no_proxy", "*"}}, "http", "x.mx", ""},
  };
  for (const Case& c : cases) {
    auto variable = [&](const char* name) -> const char* {
      auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(ProxyFromEnvironment({"", c.scheme, c.host}, variable), c.proxy) << c.what;
  }
}

}  // namespace
}  // namespace kalu
