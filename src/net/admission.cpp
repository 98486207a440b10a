// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/admission.hpp"

#include <boost/asio/ip/address.hpp>

namespace td::net {

Admission::Verdict Admission::arrive(const std::string& address, int open) {
  Verdict verdict;
  if (waiting_from(address) >= limits_.waiting_per_address) {
    verdict.kind = Verdict::Kind::address_full;
    return verdict;
  }
  if (waiting() >= limits_.waiting || open >= limits_.connections) {
    verdict.give_up = oldest_of_busiest();
    if (!verdict.give_up) return verdict;
    done(*verdict.give_up);
  }
  verdict.kind = Verdict::Kind::taken;
  verdict.ticket = next_++;
  by_ticket_.emplace(verdict.ticket, address);
  ++per_address_[address];
  return verdict;
}

void Admission::done(Ticket ticket) {
  const auto found = by_ticket_.find(ticket);
  if (found == by_ticket_.end()) return;
  const auto count = per_address_.find(found->second);
  if (--count->second == 0) per_address_.erase(count);
  by_ticket_.erase(found);
}

int Admission::waiting_from(const std::string& address) const {
  const auto found = per_address_.find(address);
  return found == per_address_.end() ? 0 : found->second;
}

// The address holding the most waiting connections is the one that makes
// room; among its connections, the one that has waited longest.
std::optional<Admission::Ticket> Admission::oldest_of_busiest() const {
  std::optional<Ticket> chosen;
  int most = 0;
  for (const auto& [ticket, address] : by_ticket_) {
    const int count = per_address_.at(address);
    if (count > most) {
      most = count;
      chosen = ticket;
    }
  }
  return chosen;
}

std::string counted_address(const std::string& address) {
  namespace ip = boost::asio::ip;
  boost::system::error_code error;
  const ip::address parsed = ip::make_address(address, error);
  if (error) return address;
  if (parsed.is_v4()) return parsed.to_string();
  const ip::address_v6 v6 = parsed.to_v6();
  if (v6.is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, v6).to_string();
  ip::address_v6::bytes_type bytes = v6.to_bytes();
  for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
  return ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace td::net
