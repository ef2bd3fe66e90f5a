// The back-end environment an application is set to and the URLs of its REST and token calls.
// Threads: any; each URL build reads the application's environment and deployment once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "context/deployment.h"
#include "framework/app.h"

namespace kovraplus::api {

// 0 production, 1 development ("UAT"), -1 development with mocks ("MOCK"); others have no base.
// A fresh application is set to production.
std::int32_t read_api_environment(const framework::App& app);
void set_api_environment(const framework::App& app, std::int32_t value);

enum class ApiService : std::uint8_t {
  StockUtilV1 = 0,
  StockUtilV2,
  IdeasV1,
  CmsApiV1,
  EquityMiV2,
  EquityMiV3,
  EquityMiV4,
  AccountDetailV2Profile,
  StockFinancialV1,
  StockFinancialV2,
  AccountAuthV4A,
  AccountAuthV4B,
  OrderStockV3,
  OrderStockV4,
  ReksadanaMobileV1,
  StockInfoCorporateAction,
  AperdV2,
  AperdV3,
  AccountDetailV1,
  AccountDetailV2,
  AccountPortfolioV3,
  AccountPortfolioV2,
  AperdV1,
  CashFlowV1,
  DocV1,
  StockCompanyProfile,
  NewsEngine,
  AccountSettingAlert,
  FeatureConfigV1,
  StockPerformanceV1,
  MiUtilKovrami,
  PersonalDataV1,
  BrokerSummaryV1,
  MiUtilReadfile,
  IndexComV1,
  ChartDataV1,
  MyDeviceV1,
  SectorsV1,
  WorkspaceV1,
};
inline constexpr std::size_t API_SERVICE_COUNT = 39;

// The service's URL prefix, e.g. "kp-account-detail/v2".
std::string_view service_prefix(ApiService service);
// False for the four services that name one fixed resource and take no path.
bool service_takes_path(ApiService service);

// The deployment's REST and token base of an environment value: "https://host", or "" when it has
// none.
std::string api_base(const context::Deployment& deployment, std::int32_t environment);

// base "/" prefix "/" path, or base "/" prefix for the fixed resources. The path is the caller's
// text as it stands: an empty one leaves the trailing slash.
std::string build_api_url(const framework::App& app, ApiService service, std::string_view path);
// build_api_url, checked to be an absolute URL: "Failed parsing URL" otherwise.
Result<std::string> parse_api_url(const framework::App& app, ApiService service, std::string_view path);
// The base followed directly by the path (which brings its own "/"), with an optional query pair
// appended form-encoded: "Failed to parse base URL" when that is no absolute URL.
Result<std::string> build_auth_url(const framework::App& app, std::string_view path,
                                   std::optional<std::pair<std::string, std::string>> query = std::nullopt);

}  // namespace kovraplus::api
