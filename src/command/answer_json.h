// Answers of records: the record written with the project's one JSON mapping. Pulls in the JSON
// codec, so include it only in the files that answer records.
#pragma once

#include "command/answer.h"
#include "json/json.h"

namespace kovraplus::command {

template <class T>
Answer json_answer(const T& value) {
  return Answer::value_json(json::encode(value));
}

// An error value that is a record (written as a JSON object).
template <class T>
Answer json_error(const T& value) {
  return Answer::error_json(json::encode(value));
}

}  // namespace kovraplus::command
