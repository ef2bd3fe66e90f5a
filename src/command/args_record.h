// The reader of record arguments. Pulls in the JSON codec: include it only in the .cpp that holds
// the record's commands, and instantiate the reader there once per record type:
//
//   KOVRAPLUS_RECORD_ARG(kovraplus::push::Notification)
#pragma once

#include "command/args.h"
#include "json/json.h"

namespace kovraplus::command {

template <class T>
bool read_record_arg(const ArgRead& r, T& out) {
  return read_arg_with(
      r,
      [](const boost::json::value& value, void* target, std::string& detail) {
        auto decoded = json::from_value<T>(value);
        if (!decoded) {
          detail = std::move(decoded).error().message;
          return false;
        }
        *static_cast<T*>(target) = std::move(*decoded);
        return true;
      },
      &out);
}

}  // namespace kovraplus::command

#define KOVRAPLUS_RECORD_ARG(...)                                                                        \
  template bool ::kovraplus::command::read_record_arg<__VA_ARGS__>(const ::kovraplus::command::ArgRead&, \
                                                                   __VA_ARGS__&);
