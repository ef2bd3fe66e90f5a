// The JSON mapping of the feature's records, compiled once here.
#include "command/rest_record.h"
#include "features/brokers/records.h"

// Registers the nine top-level answers of the broker feature with the REST layer. Row types such
// as BrokerListData get no line, being reached through the answer that holds them. Names are fully
// qualified because the lines stand outside every namespace.
KOVRAPLUS_REST_RECORD(kovraplus::brokers::TopStockResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::TopBrokerResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::HistoryTopBrokerResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::BrokerListResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::BrokerSummaryResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::BrokerActivityResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::KovraIdeasResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::KovraStockPicksResponse)
KOVRAPLUS_REST_RECORD(kovraplus::brokers::InfoAndPromotionResponse)
