// The general commands use the program's one base64 (common/base64.h).
#pragma once

#include "common/base64.h"

namespace kovraplus::command::general {

using kovraplus::base64_decode_lenient;
using kovraplus::base64_encode;

}  // namespace kovraplus::command::general
