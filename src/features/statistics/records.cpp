// The JSON mapping of the feature's records, compiled once here.
#include "features/statistics/records.h"

#include "command/rest_record.h"

KOVRAPLUS_REST_RECORD(kovraplus::statistics::KeyStatisticsResponse)
KOVRAPLUS_REST_RECORD(kovraplus::statistics::StockAllStatistic)
KOVRAPLUS_REST_RECORD(kovraplus::statistics::SeasonalityResponse)
KOVRAPLUS_REST_RECORD(kovraplus::statistics::CompanyDetailResponse)
