// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/admission.hpp"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace td::net {

bool is_proxy(const HostLimits& limits, const std::string& address) {
  return std::find(limits.proxies.begin(), limits.proxies.end(), address) != limits.proxies.end();
}

Admission::Verdict Admission::arrive(const std::string& address, int open, Clock::time_point now) {
  Verdict verdict;
  const bool proxy = is_proxy(limits_, address);
  if (!proxy && !arrives_in_rate(address, now)) {
    verdict.kind = Verdict::Kind::too_often;
    return verdict;
  }
  if (!proxy && waiting_from(address) >= limits_.waiting_per_address) {
    // At its share, an address makes room from its own connections that
    // have had their answer (a browser's idle keep-alives, which it opens
    // again as it needs them), and never from anyone else's.
    verdict.give_up = answered_of(address);
    if (!verdict.give_up) {
      verdict.kind = Verdict::Kind::address_full;
      return verdict;
    }
    done(*verdict.give_up);
  } else if (waiting() >= limits_.waiting || open >= limits_.connections) {
    verdict.give_up = room_maker();
    if (!verdict.give_up) return verdict;
    done(*verdict.give_up);
  }
  verdict.kind = Verdict::Kind::taken;
  verdict.ticket = next_++;
  by_ticket_.emplace(verdict.ticket, Waiting{address});
  ++per_address_[address];
  return verdict;
}

void Admission::progressed(Ticket ticket, Progress progress) {
  const auto found = by_ticket_.find(ticket);
  if (found != by_ticket_.end())
    found->second.progress = std::max(found->second.progress, progress);
}

void Admission::done(Ticket ticket) {
  const auto found = by_ticket_.find(ticket);
  if (found == by_ticket_.end()) return;
  const auto count = per_address_.find(found->second.address);
  if (--count->second == 0) per_address_.erase(count);
  by_ticket_.erase(found);
}

int Admission::waiting_from(const std::string& address) const {
  const auto found = per_address_.find(address);
  return found == per_address_.end() ? 0 : found->second;
}

// Of the connections that have come least far, the address holding the most
// waiting connections makes room; among its connections, the one that has
// waited longest.
std::optional<Admission::Ticket> Admission::room_maker() const {
  std::optional<Ticket> chosen;
  Progress least = Progress::upgraded;
  int most = 0;
  for (const auto& [ticket, waiting] : by_ticket_) {
    const int count = per_address_.at(waiting.address);
    if (!chosen || waiting.progress < least || (waiting.progress == least && count > most)) {
      chosen = ticket;
      least = waiting.progress;
      most = count;
    }
  }
  return chosen;
}

// The oldest of the address's connections that have had an answer and
// have not asked for an upgrade since.
std::optional<Admission::Ticket> Admission::answered_of(const std::string& address) const {
  for (const auto& [ticket, waiting] : by_ticket_) {
    if (waiting.address == address && waiting.progress == Progress::answered) return ticket;
  }
  return std::nullopt;
}

// Each address may open arrivals_burst connections at once, and one more
// for every 1 / arrivals_per_second after that.
bool Admission::arrives_in_rate(const std::string& address, Clock::time_point now) {
  const double refill = limits_.arrivals_per_second;
  const auto refilled = [&](const Arrivals& arrivals) {
    const double seconds = std::chrono::duration<double>(now - arrivals.last).count();
    return std::min(limits_.arrivals_burst, arrivals.allowed + seconds * refill);
  };
  auto found = arrivals_.find(address);
  if (found == arrivals_.end()) {
    if (arrivals_.size() >= limits_.most_addresses) {
      // Those that could open a whole burst again are as good as new.
      std::erase_if(arrivals_, [&](const auto& entry) {
        return refilled(entry.second) >= limits_.arrivals_burst;
      });
    }
    // Counting more addresses than that, the newcomer is let in uncounted.
    if (arrivals_.size() >= limits_.most_addresses) return true;
    found = arrivals_.emplace(address, Arrivals{limits_.arrivals_burst, now}).first;
  }
  Arrivals& arrivals = found->second;
  arrivals.allowed = refilled(arrivals);
  arrivals.last = now;
  if (arrivals.allowed < 1) return false;
  arrivals.allowed -= 1;
  return true;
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

std::string counted_client(const HostLimits& limits, const std::string& peer,
                           std::string_view forwarded_for) {
  if (!is_proxy(limits, peer)) return peer;
  const std::size_t comma = forwarded_for.rfind(',');
  std::string_view last =
      comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1);
  while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  boost::system::error_code error;
  boost::asio::ip::make_address(std::string(last), error);
  return error ? peer : counted_address(std::string(last));
}

}  // namespace td::net
