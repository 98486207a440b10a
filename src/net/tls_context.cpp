// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/tls_context.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace td::net {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using Kind = NetFailure::Kind;

// Builds the TLS contexts of both ends of a connection from certificate and key files, and sets
// and reads the certificate checks of a single stream. A file that cannot be read or used ends in
// fail, which throws a NetError carrying the kind and the file's name. OpenSSL queues its errors
// per thread, so the loading functions empty the queue after their calls, or a later TLS operation
// on the thread could report a stale error. A player's stream needs expect_host before its
// handshake; untrusted_because reads the outcome afterwards.
[[noreturn]] void fail(Kind kind, const std::filesystem::path& file, std::string detail = {}) {
  throw NetError({kind, file.string(), std::move(detail)});
}

std::string file_text(const std::filesystem::path& file) {
  // The overload with an error code does not throw; a path that does not exist counts as no folder
  // here and is reported by the open below.
  std::error_code kind_error;
  if (std::filesystem::is_directory(file, kind_error)) {
    fail(Kind::tls_file_unreadable, file, "it is a folder");
  }
  // Cleared so that the message below cannot come from an earlier, unrelated call.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(Kind::tls_file_unreadable, file, std::generic_category().message(errno));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) fail(Kind::tls_file_unreadable, file, std::generic_category().message(errno));
  return text;
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Asked for a pass phrase: none is given, and the key is refused as one
// that needs it. No prompt ever reaches the terminal.
int no_pass_phrase(char*, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  // A pass phrase of length zero makes an encrypted key fail to load, and the flag set above tells
  // that failure from a malformed key.
  return 0;
}

std::unique_ptr<EVP_PKEY, KeyFree> private_key(const std::filesystem::path& file) {
  const std::string text = file_text(file);
  // The BIO reads straight from text without copying it, so text has to outlive it.
  const std::unique_ptr<BIO, BioFree> bio(
      BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  bool asked = false;
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, no_pass_phrase, &asked));
  ERR_clear_error();
  if (!key) fail(asked ? Kind::key_needs_pass_phrase : Kind::not_a_key, file);
  return key;
}

}  // namespace

std::unique_ptr<ssl::context> host_tls(const TlsFiles& files) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                       ssl::context::single_dh_use);
  const std::string chain = file_text(files.certificate);
  boost::system::error_code error;
  context->use_certificate_chain(asio::buffer(chain), error);
  ERR_clear_error();
  if (error) fail(Kind::not_a_certificate, files.certificate);
  const auto key = private_key(files.key);
  SSL_CTX* native = context->native_handle();
  // The certificate must already be in the context for the key to be compared with it. The context
  // takes its own reference to the key, so ours may be freed on return.
  const bool taken =
      SSL_CTX_use_PrivateKey(native, key.get()) == 1 && SSL_CTX_check_private_key(native) == 1;
  ERR_clear_error();
  if (!taken) fail(Kind::key_not_certificates, files.key, files.certificate.string());
  return context;
}

std::unique_ptr<ssl::context> player_tls(const std::optional<std::filesystem::path>& trusted) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  // Without this a client finishes the handshake even when the certificate's chain does not
  // verify.
  context->set_verify_mode(ssl::verify_peer);
  boost::system::error_code error;
  if (trusted) {
    // Only the file's certificates count in this branch; the system's are not loaded as well.
    const std::string certificates = file_text(*trusted);
    context->add_certificate_authority(asio::buffer(certificates), error);
    ERR_clear_error();
    if (error) fail(Kind::not_a_certificate, *trusted);
  } else {
    context->set_default_verify_paths(error);
    ERR_clear_error();
  }
  return context;
}

void expect_host(GameStream::Tls& stream, const std::string& host) {
  SSL* native = stream.native_handle();
  X509_VERIFY_PARAM* checks = SSL_get0_param(native);
  boost::system::error_code not_an_address;
  // Parsed only for the error: a numeric address is matched against the certificate's IP entries,
  // anything else against its names.
  asio::ip::make_address(host, not_an_address);
  if (!not_an_address) {
    X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str());
  } else {
    X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(checks, host.c_str(), host.size());
    // SNI carries host names only, so the address branch sends none.
    SSL_set_tlsext_host_name(native, host.c_str());
  }
}

std::optional<std::string> untrusted_because(GameStream::Tls& stream) {
  // The result is also X509_V_OK when no certificate arrived, so nothing returned does not mean
  // that the handshake succeeded.
  const long result = SSL_get_verify_result(stream.native_handle());
  if (result == X509_V_OK) return std::nullopt;
  return std::string(X509_verify_cert_error_string(result));
}

}  // namespace td::net
