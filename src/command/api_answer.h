// How a REST error value reaches the page: the dispatcher finds error_answer by argument-dependent
// lookup in the error's namespace. Light: bodies include it freely.
#pragma once

#include "api/error.h"
#include "command/answer.h"

namespace kovraplus::api {

inline command::Answer error_answer(const ApiError& error) {
  return command::Answer::error_json(page_json(error));
}

}  // namespace kovraplus::api
