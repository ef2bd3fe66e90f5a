// The REST calls of the funds feature, one descriptor each (command/rest.h): the catalogue of the
// fund-product service (v2), the risk profile and the favourites of its account side (v3), the
// recommendations, ideas and simulation of the mobile fund service, and the fund watchlist of the
// account-detail service. Every page-supplied path value is one percent-encoded segment.
#pragma once

#include "command/rest.h"
#include "features/funds/records.h"

namespace kovraplus::funds {

namespace rest = command::rest;
using api::ApiService;
using rest::Method;

// ---- the catalogue: the JSON values it passes on keep their members in ascending order ----

template <class R>
inline constexpr auto SORTED = rest::typed_then<R, with_sorted_members<R>>;

inline constexpr rest::Endpoint GET_ASMG_PRODUCT_LIST{
    .service = ApiService::AperdV2, .path = "Product/List/{clearCache}", .answer = SORTED<ASMGProductList>};
inline constexpr rest::Endpoint GET_ASMG_PRODUCT_LIST_NEW{.service = ApiService::AperdV2,
                                                          .path = "Product/List/new/{clearCache}",
                                                          .answer = SORTED<ASMGProductListNew>};
inline constexpr rest::Endpoint GET_ASMG_PRODUCT_SOME_LIST{.service = ApiService::AperdV2,
                                                           .path = "Product/SomeList/{productIdList}/{clearCache}",
                                                           .answer = SORTED<ASMGProductList>};
inline constexpr rest::Endpoint GET_ASMG_PRODUCT_DETAIL{.service = ApiService::AperdV2,
                                                        .path = "Product/Detail/{productId}/{clearCache}",
                                                        .answer = SORTED<ASMGProductDetailList>};
inline constexpr rest::Endpoint GET_ASMG_PRODUCT_COMPOSITION{.service = ApiService::AperdV2,
                                                             .path = "Product/Composition/{productId}",
                                                             .answer = SORTED<ProductCompositionList>};
inline constexpr rest::Endpoint GET_PORTFOLIO_PRODUCT_GRAPH{.service = ApiService::AperdV2,
                                                            .path = "Product/Graph/{filter}/{productId}/{clearCache}",
                                                            .answer = rest::typed<PortfolioProductGraph>};
inline constexpr rest::Endpoint GET_PORTFOLIO_PRODUCT_AUM_GRAPH{
    .service = ApiService::AperdV2,
    .path = "Product/AumGraph/{filter}/{productId}/{clearCache}",
    .answer = rest::typed<AumProductGraph>};
// The last segment is always 0: the service's cache flag, which this call never clears.
inline constexpr rest::Endpoint GET_LIST_SWITCH_BY_MI{.service = ApiService::AperdV2,
                                                      .path = "Product/ListSwitchByMi/{miId}/{id}/0",
                                                      .answer = SORTED<MutualFundSwitchList>};
inline constexpr rest::Endpoint GET_MUTUAL_RECOMMENDATION{
    .service = ApiService::ReksadanaMobileV1, .path = "pilihan/list", .answer = rest::typed<MutualResponse>};
inline constexpr rest::Endpoint GET_INVESTMENT_IDEAS{
    .service = ApiService::ReksadanaMobileV1, .path = "idea/list", .answer = rest::typed<InvestmentIdeas>};

// ---- the risk profile: the account number before the customer number in the path ----

inline constexpr rest::Endpoint GET_RISK_PROFILE{.service = ApiService::AperdV3,
                                                 .path = "Account/GetRiskProfile/{invNo}/{cif}",
                                                 .answer = rest::typed<GetRiskProfileResponse>};
inline constexpr rest::Endpoint UPDATE_RISK_PROFILE{
    .service = ApiService::AperdV3,
    .method = Method::put,
    .path = "Account/UpdateRiskProfile",
    .body = {.kind = rest::BodyKind::record, .args = {"risk_profile_type=riskProfileType", "cif", "inv_no=invNo"}},
    .answer = rest::typed<UpdateRiskProfileResponse>};

// ---- the favourites: one body, sent with a POST to add and with a DELETE to remove ----

inline constexpr rest::Body FAVORITE_BODY{.kind = rest::BodyKind::record,
                                          .args = {"cif", "inv_no=invNo", "product_code=productCode"}};
inline constexpr rest::Endpoint ADD_FAVORITE_MUTUAL_FUND{.service = ApiService::AperdV3,
                                                         .method = Method::post,
                                                         .path = "Account/AddPortfolioWatchList",
                                                         .body = FAVORITE_BODY,
                                                         .answer = rest::typed<AddFavoriteMutualFundResponse>};
inline constexpr rest::Endpoint DELETE_FAVORITE_MUTUAL_FUND{.service = ApiService::AperdV3,
                                                            .method = Method::del,
                                                            .path = "Account/DeletePortfolioWatchList",
                                                            .body = FAVORITE_BODY,
                                                            .answer = rest::typed<DeleteFavoriteMutualFundResponse>};

// ---- the fund watchlist: the item code form-encoded in the query ----

inline constexpr rest::Endpoint ADD_WATCHLIST_MF{.service = ApiService::AccountDetailV1,
                                                 .method = Method::put,
                                                 .path = "oltuserprofile/watchlist/add",
                                                 .query = {{.name = "itemCode", .arg = "productName"}},
                                                 .answer = rest::typed<api::WatchlistNamesResponse>};
inline constexpr rest::Endpoint DELETE_WATCHLIST_MF{.service = ApiService::AccountDetailV1,
                                                    .method = Method::del,
                                                    .path = "oltuserprofile/watchlist/delete",
                                                    .query = {{.name = "itemCode", .arg = "productName"}},
                                                    .answer = rest::typed<api::WatchlistNamesResponse>};
inline constexpr rest::Endpoint GET_WATCHLIST_MF{.service = ApiService::AccountDetailV1,
                                                 .path = "oltuserprofile/watchlist",
                                                 .answer = rest::typed<api::WatchlistNamesResponse>};

// ---- the simulation: the two integers travel as JSON integers ----

inline constexpr rest::Endpoint POST_CALC_SIMULATION{
    .service = ApiService::ReksadanaMobileV1,
    .method = Method::post,
    .path = "calc/simulation",
    .body = {.kind = rest::BodyKind::record, .args = {"productId", "nilaiInvestasi", "polaInvestasi", "mulaiInvestasi"}},
    .answer = rest::typed<CalcSimulationResponse>};

}  // namespace kovraplus::funds
