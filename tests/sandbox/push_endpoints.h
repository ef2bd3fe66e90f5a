// The sandbox deployment's push endpoints moved to the ports a push service program picked: what
// the tests beside kovraplus_sandbox_push register and listen with.
#pragma once

#include <cstdint>
#include <string>

#include "context/deployment.h"
#include "push/settings.h"

namespace kovraplus::test {

inline push::PushEndpoints sandbox_push_endpoints_at(const std::string& https_base, std::uint16_t connection_port) {
  auto endpoints = context::built_in_deployment().push.endpoints;
  const std::string deployed = endpoints.installations_base;
  for (auto* url : {&endpoints.checkin_url, &endpoints.register_url, &endpoints.installations_base,
                    &endpoints.registrations_base, &endpoints.send_base}) {
    if (url->starts_with(deployed)) *url = https_base + url->substr(deployed.size());
  }
  endpoints.connection_port = connection_port;
  return endpoints;
}

}  // namespace kovraplus::test
