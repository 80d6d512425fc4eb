#pragma once
// One exchange with a vendor and the user-facing failure it becomes: the vendor's name, what went
// wrong and the status our reply carries. Texts that came from a vendor are scrubbed of every
// configured key before they go anywhere.
#include <atomic>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "outbound/outbound_client.h"

namespace nuvora {

class VendorFailure : public std::runtime_error {
 public:
  VendorFailure(unsigned status, const std::string& message) : std::runtime_error(message), status_(status) {}
  unsigned status() const { return status_; }

 private:
  unsigned status_;
};

class Redactor {
 public:
  explicit Redactor(std::vector<std::string> secrets = {});
  std::string operator()(std::string text) const;

 private:
  std::vector<std::string> secrets_;
};

struct VendorContext {
  const Redactor* redact;
  const std::atomic<bool>* cancel;
};

// A short message from a vendor's error body (`error`, `detail`, `message` in their usual shapes).
std::string vendor_message(const std::string& body);

// Performs the request; transport failures, time-outs, oversized replies and non-2xx statuses
// throw VendorFailure naming `vendor`.
OutboundReply call_vendor(const VendorContext& context, const char* vendor, const OutboundRequest& request);

// The reply body as JSON, or VendorFailure when it is not.
nlohmann::json vendor_json(const char* vendor, const OutboundReply& reply);

// The status and text a failed reply becomes (also used by the proxy, which passes statuses on).
VendorFailure describe_failure(const VendorContext& context, const char* vendor, const OutboundRequest& request,
                               const OutboundReply& reply);

}  // namespace nuvora
