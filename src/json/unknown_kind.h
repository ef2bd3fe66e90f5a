// The fallback alternative of a tagged variant (KOVRAPLUS_JSON_TAGGED in attributes.h): an element
// of a kind that no other alternative names, kept as received rather than dropped. Light: records
// headers include it.
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

namespace kovraplus::json {

struct UnknownKind {
  boost::json::value raw;  // the element as the service sent it
};
BOOST_DESCRIBE_STRUCT(UnknownKind, (), (raw))

}  // namespace kovraplus::json
