#include "shell/gtk/window/web_data.hpp"

#include <string>

#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

// Test builds trust exactly one extra certificate, for the workspace host, and when that host is
// `localhost` also for 127.0.0.1: the same loopback server under its address, which gives the
// tests an HTTPS origin other than the workspace's (for frames, which may not be plain HTTP).
// Release builds are configured without one and trust nothing beyond the system's store.
void trust_test_certificate(WebKitNetworkSession* session) {
  if (build::kTestTrustedCertPem.empty()) return;
  const std::string pem(build::kTestTrustedCertPem);
  GErrorOut error;
  const auto cert = adopt(g_tls_certificate_new_from_pem(pem.c_str(), -1, error.out()));
  if (cert == nullptr) {
    g_warning("test certificate unusable: %s", error.message().c_str());
    return;
  }
  const std::string host(build::kTestTrustedHost);
  webkit_network_session_allow_tls_certificate_for_host(session, cert.get(), host.c_str());
  if (host == "localhost") {
    webkit_network_session_allow_tls_certificate_for_host(session, cert.get(), "127.0.0.1");
  }
}

}  // namespace

bool is_test_certificate(GTlsCertificate* certificate) {
  if (build::kTestTrustedCertPem.empty() || certificate == nullptr) return false;
  const std::string pem(build::kTestTrustedCertPem);
  const auto test = adopt(g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr));
  return test != nullptr && g_tls_certificate_is_same(test.get(), certificate);
}

GObjectPtr<WebKitNetworkSession> create_network_session(std::string_view identifier) {
  const std::string id(identifier);
  const GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), "webkit", nullptr));
  const GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), "webkit", nullptr));
  auto session = adopt(webkit_network_session_new(data_dir.get(), cache_dir.get()));

  const GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_network_session_get_cookie_manager(session.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  trust_test_certificate(session.get());
  return session;
}

}  // namespace veloran::shell::gtk
