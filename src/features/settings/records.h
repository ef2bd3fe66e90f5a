// The answer records of the feature configuration and the last-update dates, with their wire names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "command/answer.h"

namespace kovraplus::settings {

// One named setting; its value may be any JSON.
struct FeatureConfig {
  std::string feature;
  boost::json::value config;
};
BOOST_DESCRIBE_STRUCT(FeatureConfig, (), (feature, config))

// The service writes status as a 32-bit and length as an unsigned 64-bit number.
using FeatureConfigEnvelope = api::Envelope<std::vector<FeatureConfig>, std::int32_t, std::uint64_t>;
using DateEnvelope = api::Envelope<std::string, std::int32_t, std::uint64_t>;

struct GetFeatureConfigResponse : FeatureConfigEnvelope {};
BOOST_DESCRIBE_STRUCT(GetFeatureConfigResponse, (FeatureConfigEnvelope), ())

// The two date answers are distinct records so the reader's texts name each.
struct GetBrokerSummaryLastDateResponse : DateEnvelope {};
BOOST_DESCRIBE_STRUCT(GetBrokerSummaryLastDateResponse, (DateEnvelope), ())

struct GetMarketInfoLastDateResponse : DateEnvelope {};
BOOST_DESCRIBE_STRUCT(GetMarketInfoLastDateResponse, (DateEnvelope), ())

// The settings with each value in the pass-through form.
command::Answer feature_config_answer(GetFeatureConfigResponse&& answer);

}  // namespace kovraplus::settings
