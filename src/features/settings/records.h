// The answer records of the feature configuration and the last-update dates, the saved workspaces
// and the alert settings, with their wire names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "command/answer.h"
#include "json/text_view.h"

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

// ---- saved workspaces ----
// layoutData and the thumbnails are the page's own texts (a layout's JSON, a PNG data URL), often
// several megabytes: kept as opaque strings, never read. Each record stands over the type of its
// texts: std::string where a workspace is kept (the sandbox), a view where the core passes one on,
// so that the text written for the next stage is the one copy of them. The views of a command's
// argument point into the page's arguments, which live until the command answers; those of an
// answer into the body, while it is written again, where a layout stays escaped as it came.
namespace texts_of {

// The page's workspace as saved: an absent id creates one; every member is sent, absent ones as null.
template <class Text>
struct WorkspaceRequestData {
  std::optional<Text> id;
  Text workspaceName;
  std::optional<Text> description;
  bool defaultWorkspace = false;
  Text layoutData;
  std::optional<Text> thumbnail;
  std::optional<Text> thumbnailDir;
  std::optional<Text> userId;
  bool active = false;
  std::optional<Text> createdAt;
  std::optional<Text> updatedAt;
  BOOST_DESCRIBE_CLASS(WorkspaceRequestData, (),
                       (id, workspaceName, description, defaultWorkspace, layoutData, thumbnail, thumbnailDir,
                        userId, active, createdAt, updatedAt),
                       (), ())
};

// One saved workspace or template as listed; the server's other members are not passed on.
template <class Text>
struct WorkspaceResponseData {
  Text id;
  Text workspaceName;
  std::optional<Text> description;
  bool defaultWorkspace = false;
  Text layoutData;
  std::optional<Text> thumbnail;
  std::optional<Text> thumbnailDir;
  BOOST_DESCRIBE_CLASS(WorkspaceResponseData, (),
                       (id, workspaceName, description, defaultWorkspace, layoutData, thumbnail, thumbnailDir), (),
                       ())
};

}  // namespace texts_of

using WorkspaceRequestData = texts_of::WorkspaceRequestData<std::string>;
using WorkspaceRequestView = texts_of::WorkspaceRequestData<std::string_view>;
using WorkspaceResponseData = texts_of::WorkspaceResponseData<std::string>;
using WorkspaceList = std::vector<WorkspaceResponseData>;
using WorkspaceListView = std::vector<texts_of::WorkspaceResponseData<json::TextView>>;

struct WorkspaceSaveResponseData {
  std::string id;
};
BOOST_DESCRIBE_STRUCT(WorkspaceSaveResponseData, (), (id))

// ---- alert settings ----
// The request and the answer each have a record named AlertData with the same keys but other
// types (signed in the request, unsigned in the answer; one input text against a list), so the
// request's records stand in a namespace of their own.
namespace alert_request {

struct AlertData {
  std::int32_t alertType = 0;
  std::string parameter;
  std::int32_t inputType = 0;
  bool alertOnOff = false;
  std::optional<std::string> alertInput;
};
BOOST_DESCRIBE_STRUCT(AlertData, (), (alertType, parameter, inputType, alertOnOff, alertInput))

struct AlertInfo {
  std::optional<std::string> alertKey;
  AlertData alertData;
};
BOOST_DESCRIBE_STRUCT(AlertInfo, (), (alertKey, alertData))

}  // namespace alert_request

struct SetAlertRequest {
  std::int32_t subsType = 0;
  alert_request::AlertInfo alertInfo;
};
BOOST_DESCRIBE_STRUCT(SetAlertRequest, (), (subsType, alertInfo))

struct AlertInput {
  std::string inputName;
  std::string inputVal;
  std::optional<std::string> dataType;
  std::optional<std::string> selection;
};
BOOST_DESCRIBE_STRUCT(AlertInput, (), (inputName, inputVal, dataType, selection))

struct AlertData {
  std::uint32_t alertType = 0;
  std::string parameter;
  std::uint32_t inputType = 0;
  std::optional<bool> alertOnOff;
  std::optional<std::vector<AlertInput>> alertInput;
};
BOOST_DESCRIBE_STRUCT(AlertData, (), (alertType, parameter, inputType, alertOnOff, alertInput))

// An on/off alert's key is passed on as whatever JSON the server gave.
struct OnOffAlertInfo {
  std::optional<boost::json::value> alertKey;
  AlertData alertData;
};
BOOST_DESCRIBE_STRUCT(OnOffAlertInfo, (), (alertKey, alertData))

struct InputAlertInfo {
  std::string alertKey;
  AlertData alertData;
};
BOOST_DESCRIBE_STRUCT(InputAlertInfo, (), (alertKey, alertData))

struct GetAlertResponseData {
  std::string userId;
  std::vector<OnOffAlertInfo> onOffAlertInfo;
  std::optional<std::vector<InputAlertInfo>> inputAlertInfo;
};
BOOST_DESCRIBE_STRUCT(GetAlertResponseData, (), (userId, onOffAlertInfo, inputAlertInfo))

// The answer of both alert calls; a status or message that reports a refusal is the page's to judge.
using AlertEnvelope = api::Envelope<std::optional<GetAlertResponseData>>;
struct SetAlertResponse : AlertEnvelope {};
BOOST_DESCRIBE_STRUCT(SetAlertResponse, (AlertEnvelope), ())

}  // namespace kovraplus::settings
