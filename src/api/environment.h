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

// Every REST service of the gateway, one entry each: X(name, URL prefix, takes a path). A service
// that takes no path names one fixed resource. Adding a service is one line here.
#define KOVRAPLUS_API_SERVICES(X)                                                  \
  X(StockUtilV1, "kp-stock-util/v1", true)                                         \
  X(StockUtilV2, "kp-stock-util/v2", true)                                         \
  X(IdeasV1, "kp-ideas/v1", true)                                                  \
  X(CmsApiV1, "kp-cms-api/v1", true)                                               \
  X(EquityMiV2, "kp-equity-mi/v2/marketinfo", true)                                \
  X(EquityMiV3, "kp-equity-mi/v3/marketinfo", true)                                \
  X(EquityMiV4, "kp-equity-mi/v4/marketinfo", true)                                \
  X(AccountDetailV2Profile, "kp-account-detail/v2/oltuserprofile", true)           \
  X(StockFinancialV1, "kp-stock-financial/v1", true)                               \
  X(StockFinancialV2, "kp-stock-financial/v2", true)                               \
  X(AccountAuthV4A, "kp-account-auth/v4", true)                                    \
  X(AccountAuthV4B, "kp-account-auth/v4", true)                                    \
  X(OrderStockV3, "kp-order-stock/v3", true)                                       \
  X(OrderStockV4, "kp-order-stock/v4", true)                                       \
  X(ReksadanaMobileV1, "kp-reksadana-mobile/v1", true)                             \
  X(StockInfoCorporateAction, "kp-stock-info/v2/corporate-action", true)           \
  X(AperdV2, "kp-aperd/v2", true)                                                  \
  X(AperdV3, "kp-aperd/v3", true)                                                  \
  X(AccountDetailV1, "kp-account-detail/v1", true)                                 \
  X(AccountDetailV2, "kp-account-detail/v2", true)                                 \
  X(AccountPortfolioV3, "kp-account-portfolio/v3", true)                           \
  X(AccountPortfolioV2, "kp-account-portfolio/v2", true)                           \
  X(AperdV1, "kp-aperd/v1", true)                                                  \
  X(CashFlowV1, "kp-cash-flow/v1", true)                                           \
  X(DocV1, "kp-doc/v1", true)                                                      \
  X(StockCompanyProfile, "kp-stock-info/v2/stock-company-profile", false)          \
  X(NewsEngine, "kp-stock-util/v1/newsengine", false)                              \
  X(AccountSettingAlert, "kp-account-setting-alert/v1/oltuserprofile/alert", true) \
  X(FeatureConfigV1, "kp-feature-config/v1", true)                                 \
  X(StockPerformanceV1, "kp-stock-performance/v1", true)                           \
  X(MiUtilKovrami, "kp-mi-util/v1/kovrami", false)                                 \
  X(PersonalDataV1, "kp-personal-data/v1", true)                                   \
  X(BrokerSummaryV1, "kp-broker-summary/v1", true)                                 \
  X(MiUtilReadfile, "kp-mi-util/v1/readfile", false)                               \
  X(IndexComV1, "kp-index-com/v1", true)                                           \
  X(ChartDataV1, "kp-chart-data/v1", true)                                         \
  X(MyDeviceV1, "kp-my-device/v1", true)                                           \
  X(SectorsV1, "kp-sectors/v1", true)                                              \
  X(WorkspaceV1, "kp-workspace/v1", true)

enum class ApiService : std::uint8_t {
#define KOVRAPLUS_API_SERVICE_NAME(name, prefix, takes_path) name,
  KOVRAPLUS_API_SERVICES(KOVRAPLUS_API_SERVICE_NAME)
#undef KOVRAPLUS_API_SERVICE_NAME
};

// The service's URL prefix, e.g. "kp-account-detail/v2".
std::string_view service_prefix(ApiService service);
// False for the services that name one fixed resource and take no path.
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
