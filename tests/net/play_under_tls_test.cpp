// SPDX-License-Identifier: GPL-3.0-or-later
// A host that serves HTTPS and WSS with its own certificate, and players
// who join it with wss:// and check that certificate: against the one they
// were given to trust, for the name or address they gave. Certificates,
// keys and trust that will not do are told in one line, before any game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>

#include "net/counts_once.hpp"
#include "net/game_host.hpp"
#include "net/net_support.hpp"

namespace td::testing {
namespace {

using Lines = std::vector<std::string>;

// Every line of standard error, for a failure told in one.
Lines lines_of(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The key's own lines (its base64), which no message may ever show.
Lines secret_lines(const std::filesystem::path& key) {
  Lines secret;
  for (const std::string& line : file_lines(key)) {
    if (line.rfind("-----", 0) != 0 && line.size() > 8) secret.push_back(line);
  }
  return secret;
}

class PlayUnderTls : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = make_certificate(dir_, "host", "DNS:localhost,IP:127.0.0.1");
    auto other = make_certificate(dir_, "other", "DNS:other.example");
    if (!made || !other) GTEST_SKIP() << "no openssl to make a certificate with";
    certificate_ = *made;
    other_ = *other;
  }
  std::vector<std::string> tls_options() const {
    return {"--tls-cert", certificate_.certificate.string(), "--tls-key",
            certificate_.key.string()};
  }

  TempDir dir_;
  TestCertificate certificate_;
  TestCertificate other_;  // for another name, issued by no one the host's players trust
};

TEST_F(PlayUnderTls, APlayerJoinsOverWssAndSeesTheHostsGame) {
  TestHost host(dir_, "5:x 5:y 3:2", 1, tls_options());
  EXPECT_EQ(host.join, "wss://" + host.address);
  PlayerFiles files;
  const auto ann = start_player(dir_, "ann", host, "\"Ann\" Enter", files,
                                {"--tls-ca", certificate_.certificate.string()});
  EXPECT_EQ(ann->wait(), 0) << ann->stderr_text();
  EXPECT_EQ(host.wait(), 0) << host.stderr_text();
  EXPECT_EQ(read_file(files.record), read_file(host.record));
  EXPECT_EQ(file_lines(files.trace), file_lines(host.trace));
  EXPECT_EQ(file_lines(host.record).size(), 7u);
}

TEST_F(PlayUnderTls, TheHostServesItsPagesUnderTlsAndNothingInClear) {
  TestHost host(dir_, "5:x", 1, tls_options());
  const std::string get_root =
      "GET / HTTP/1.1\r\nHost: " + host.address + "\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(https_exchange(host.address, get_root, certificate_.certificate).substr(0, 12),
            "HTTP/1.1 303");
  // A browser on https sends no port for 443 only; on this port it does.
  const std::string foreign =
      "GET / HTTP/1.1\r\nHost: evil.example:" + host.address.substr(host.address.rfind(':') + 1) +
      "\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(https_exchange(host.address, foreign, certificate_.certificate).substr(0, 12),
            "HTTP/1.1 403");
  RawConnection in_clear(host.address);
  in_clear.write(get_root);
  EXPECT_EQ(in_clear.read_to_end().find("HTTP/1.1"), std::string::npos);
  // A player in clear finds no game there.
  const GameRun plain =
      run_binary(dir_, {"--headless", "--join", host.address, "--code", host.code, "--no-save"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.stderr_text.find("does not host a game here"), std::string::npos)
      << plain.stderr_text;
}

TEST_F(PlayUnderTls, AConnectionThatSpeaksNoTlsIsARequestNotUnderstoodAndCounted) {
  net::HostSettings settings;
  settings.address = {"127.0.0.1", 0};
  settings.site = dir_.path() / "no-site";
  settings.tls = net::TlsFiles{certificate_.certificate, certificate_.key};
  settings.timings.finish = std::chrono::milliseconds(500);
  net::GameHost host(settings);
  EXPECT_TRUE(host.secure());
  const std::string get_root =
      "GET / HTTP/1.1\r\nHost: " + host.address() + "\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 2; ++i) {
    RawConnection in_clear(host.address());
    in_clear.write(get_root);
    EXPECT_EQ(in_clear.read_to_end().find("HTTP/1.1"), std::string::npos);
  }
  EXPECT_EQ(https_exchange(host.address(), get_root, certificate_.certificate).substr(0, 12),
            "HTTP/1.1 303");
  counts_once(host, [](const net::HostCounts& c) { return c.bad_requests >= 2; });
  EXPECT_EQ(host.counts().bad_requests, 2);
}

struct UntrustedCase {
  const char* name;
  bool other_host;      // the host of the certificate for other.example, or the own
  const char* join;     // "PORT" stands for that host's port
  const char* trusted;  // --tls-ca: "own", "other", or none (the system's certificates)
  const char* because;  // the reason the line gives
};

TEST_F(PlayUnderTls, APlayerRefusesAHostWhoseCertificateItCannotTrustInOneLine) {
  TestHost own(dir_, "5:x", 1, tls_options());
  TempDir other_dir;
  TestHost other(other_dir, "5:x", 1,
                 {"--tls-cert", other_.certificate.string(), "--tls-key", other_.key.string()});
  const UntrustedCase cases[] = {
      {"self_signed_untrusted", false, "wss://127.0.0.1:PORT", "", "self-signed certificate"},
      {"issued_by_another", false, "wss://127.0.0.1:PORT", "other", "self-signed certificate"},
      {"for_another_address", true, "wss://127.0.0.1:PORT", "other", "IP address mismatch"},
      {"for_another_name", true, "wss://localhost:PORT", "other", "hostname mismatch"},
  };
  for (const UntrustedCase& c : cases) {
    const TestHost& host = c.other_host ? other : own;
    std::string join = c.join;
    join.replace(join.find("PORT"), 4, host.address.substr(host.address.rfind(':') + 1));
    std::vector<std::string> arguments = {"--headless", "--join",  join,
                                          "--code",     host.code, "--no-save"};
    if (std::string(c.trusted) == "own") {
      arguments.insert(arguments.end(), {"--tls-ca", certificate_.certificate.string()});
    } else if (std::string(c.trusted) == "other") {
      arguments.insert(arguments.end(), {"--tls-ca", other_.certificate.string()});
    }
    const GameRun run = run_binary(dir_, arguments);
    EXPECT_EQ(run.status, 2) << c.name;
    const Lines said = lines_of(run.stderr_text);
    ASSERT_EQ(said.size(), 2u) << c.name << ": " << run.stderr_text;  // joining..., and why not
    EXPECT_EQ(said[1], "tickertape-duel: " + join + ": the host's certificate is not trusted (" +
                           c.because + "); a private certificate is trusted with --tls-ca FILE")
        << c.name;
  }
}

struct FileCase {
  const char* name;
  std::vector<std::string> arguments;  // {cert}, {key}, ... stand for the files
  std::string line;                    // the one line told, the same names replaced
};

TEST_F(PlayUnderTls, CertificatesAndKeysThatWillNotDoAreToldInOneLineBeforeTheGame) {
  const auto not_pem = dir_.write("not.pem", "just some words\n");
  const auto locked = dir_.path() / "locked.key";
  ASSERT_EQ(std::system(("openssl pkey -in '" + certificate_.key.string() +
                         "' -aes256 -passout pass:secret -out '" + locked.string() + "'")
                            .c_str()),
            0);
  const auto missing = (dir_.path() / "missing.pem").string();
  const std::map<std::string, std::string> files = {
      {"{cert}", certificate_.certificate.string()},
      {"{key}", certificate_.key.string()},
      {"{other-key}", other_.key.string()},
      {"{not-pem}", not_pem.string()},
      {"{locked}", locked.string()},
      {"{missing}", missing},
      {"{folder}", dir_.path().string()},
  };
  const auto named = [&files](std::string text) {
    for (const auto& [stand_in, file] : files) {
      for (auto at = text.find(stand_in); at != std::string::npos; at = text.find(stand_in)) {
        text.replace(at, stand_in.size(), file);
      }
    }
    return text;
  };
  const FileCase cases[] = {
      {"missing_certificate",
       {"--tls-cert", "{missing}", "--tls-key", "{key}"},
       "{missing}: cannot read it (No such file or directory)"},
      {"folder_as_certificate",
       {"--tls-cert", "{folder}", "--tls-key", "{key}"},
       "{folder}: cannot read it (it is a folder)"},
      {"no_certificate",
       {"--tls-cert", "{not-pem}", "--tls-key", "{key}"},
       "{not-pem}: no certificate in it (a PEM file, -----BEGIN CERTIFICATE-----)"},
      {"key_as_certificate",
       {"--tls-cert", "{key}", "--tls-key", "{key}"},
       "{key}: no certificate in it (a PEM file, -----BEGIN CERTIFICATE-----)"},
      {"no_key",
       {"--tls-cert", "{cert}", "--tls-key", "{not-pem}"},
       "{not-pem}: no private key in it (a PEM file, -----BEGIN PRIVATE KEY-----)"},
      {"certificate_as_key",
       {"--tls-cert", "{cert}", "--tls-key", "{cert}"},
       "{cert}: no private key in it (a PEM file, -----BEGIN PRIVATE KEY-----)"},
      {"missing_key",
       {"--tls-cert", "{cert}", "--tls-key", "{missing}"},
       "{missing}: cannot read it (No such file or directory)"},
      {"locked_key",
       {"--tls-cert", "{cert}", "--tls-key", "{locked}"},
       "{locked}: the key is protected by a pass phrase; give it without one"},
      {"another_key",
       {"--tls-cert", "{cert}", "--tls-key", "{other-key}"},
       "{other-key}: the key is not that of the certificate in {cert}"},
      {"trust_missing",
       {"--join", "wss://localhost:1", "--code", "ABCD-EFGH", "--tls-ca", "{missing}"},
       "{missing}: cannot read it (No such file or directory)"},
      {"trust_no_certificate",
       {"--join", "wss://localhost:1", "--code", "ABCD-EFGH", "--tls-ca", "{not-pem}"},
       "{not-pem}: no certificate in it (a PEM file, -----BEGIN CERTIFICATE-----)"},
  };
  const Lines secret = secret_lines(certificate_.key);
  ASSERT_FALSE(secret.empty());
  for (const FileCase& c : cases) {
    std::vector<std::string> arguments = {"--headless", "--no-save"};
    for (const std::string& argument : c.arguments) arguments.push_back(named(argument));
    if (c.arguments.front() == "--tls-cert") {
      arguments.insert(arguments.end(), {"--host", "127.0.0.1:0"});
    }
    const GameRun run = run_binary(dir_, arguments);
    EXPECT_EQ(run.status, 2) << c.name;
    const Lines said = lines_of(run.stderr_text);
    ASSERT_FALSE(said.empty()) << c.name;
    EXPECT_EQ(said.back(), "tickertape-duel: " + named(c.line)) << c.name;
    EXPECT_LE(said.size(), 2u) << c.name << ": " << run.stderr_text;
    EXPECT_EQ(run.stderr_text.find("hosting at"), std::string::npos) << c.name;
    for (const std::string& line : secret) {
      EXPECT_EQ(run.stderr_text.find(line), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace td::testing
