// The broker's answer record: status, message, length and data, written in that order. An answer
// that the reader's texts name ("expected struct FraksiResponse") derives a record of its own name:
//
//   struct FraksiResponse : api::Envelope<std::vector<FraksiData>> {};
//   BOOST_DESCRIBE_STRUCT(FraksiResponse, (api::Envelope<std::vector<FraksiData>>), ())
//
// Number is the type of status, and of length unless Length is given, as the service writes them
// (a service that may leave length out gives std::optional<std::int64_t>).
#pragma once

#include <cstdint>
#include <string>

#include <boost/describe/class.hpp>

namespace kovraplus::api {

template <class Data, class Number = std::int64_t, class Length = Number>
struct Envelope {
  Number status{};
  std::string message;
  Length length{};
  Data data;

  BOOST_DESCRIBE_CLASS(Envelope, (), (status, message, length, data), (), ())
};

}  // namespace kovraplus::api
