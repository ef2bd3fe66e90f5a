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

// ---- the fund orders: not idempotent, so nothing here asks for a time-out or a resend of its own;
// the sender's single resend after a 401 carries the same body, the same client reference ----

inline constexpr rest::Endpoint BUY_MUTUAL_FUND{
    .service = ApiService::AperdV3,
    .method = Method::post,
    .path = "Transaction/Subscribe",
    .body = {.kind = rest::BodyKind::record,
             .args = {"cif", "inv_no=invNo", "product_code=productCode", "inv_amount=invAmount", "reff_no=reffNo"}},
    .answer = SORTED<BuyMutualFundResponse>};
inline constexpr rest::Endpoint POST_REDEEM{
    .service = ApiService::AperdV3,
    .method = Method::post,
    .path = "Transaction/Redemption",
    .body = {.kind = rest::BodyKind::record,
             .args = {"product_code=productCode", "unit", "cif", "inv_no=invNo", "is_full=isFull", "reff_no=reffNo"}},
    .answer = SORTED<RedeemtionResponse>};
inline constexpr rest::Endpoint SWITCHING_MUTUAL_FUND{
    .service = ApiService::AperdV3,
    .method = Method::post,
    .path = "Transaction/Switching",
    .body = {.kind = rest::BodyKind::record,
             .args = {"cif", "inv_no=invNo", "product_code_in=productCodeIn", "product_code_out=productCodeOut",
                      "reff_no=reffNo", "unit"}},
    .answer = SORTED<SwitchingMutualFundResponse>};
inline constexpr rest::Endpoint POST_CANCEL_ORDER_MF{
    .service = ApiService::AperdV3,
    .method = Method::post,
    .path = "Transaction/CancelOrder",
    .body = {.kind = rest::BodyKind::record, .args = {"doc_no=docNo", "cif", "inv_no=invNo"}},
    .answer = rest::typed<CancelOrderSuccess>};
inline constexpr rest::Endpoint POST_CANCEL_ORDER_SWITCHING_MF{
    .service = ApiService::AperdV3,
    .method = Method::post,
    .path = "Transaction/CancelOrderSwitching",
    .body = {.kind = rest::BodyKind::record,
             .args = {"doc_no_in=docNoIn", "doc_no_out=docNoOut", "cif", "inv_no=invNo"}},
    .answer = rest::typed<CancelOrderSuccess>};

// ---- the order lists and one product's transactions: the range, the customer, the account, the
// page size, the page and the status filter, each one segment; the product's list fixes 20 and A ----

inline constexpr rest::Endpoint GET_ORDER_LIST_MF{
    .service = ApiService::AperdV3,
    .path = "Transaction/Orderlist/{startDate}/{endDate}/{cif}/{clientCode}/{limit}/{page}/{transactionStatus}",
    .answer = rest::typed<OrderListMutualFund>};
inline constexpr rest::Endpoint GET_ORDER_LIST_SWITCHING_MF{
    .service = ApiService::AperdV3,
    .path = "Transaction/OrderlistSwitching/{startDate}/{endDate}/{cif}/{clientCode}/{limit}/{page}/"
            "{transactionStatus}",
    .answer = rest::typed<OrderListSwitching>};
inline constexpr rest::Endpoint GET_TRANSACTION_ORDER_ITEM{
    .service = ApiService::AperdV3,
    .path = "Transaction/OrderlistByProduct/{dateFrom}/{dateTo}/{userCif}/{clientCode}/20/{page}/A/{prdCode}",
    .answer = rest::typed<TransactionOrderItems>};

// ---- the holdings: all of them (the last segment always 0), one product's, and the watchlist's ----

inline constexpr rest::Endpoint GET_MUTUAL_FUND_PORTFOLIO{.service = ApiService::AperdV3,
                                                          .path = "Account/Portfolio/{clientCodeF}/{userCif}/0",
                                                          .answer = rest::typed<MutualFundPortfolioList>};
inline constexpr rest::Endpoint GET_MUTUAL_FUND_PORTFOLIO_PER_PRODUCT{
    .service = ApiService::AperdV3,
    .path = "Account/PortfolioPerProduct/{clientCodeF}/{userCif}/{id}",
    .answer = rest::typed<MutualFundPortfolioList>};
inline constexpr rest::Endpoint GET_WATCH_LIST_PORTFOLIO{.service = ApiService::AperdV3,
                                                         .path = "Account/GetWatchlistPortfolio/{clientCodeF}/{userCif}",
                                                         .answer = rest::typed<WatchListPortfolio>};

}  // namespace kovraplus::funds
