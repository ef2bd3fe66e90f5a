// The application's directories under the desktop's XDG base directories.
#pragma once

#include <string_view>

#include "framework/app.h"

namespace kovraplus::framework {

// $XDG_DATA_HOME/<identifier>, $XDG_CONFIG_HOME/<identifier>, $XDG_CACHE_HOME/<identifier> and
// <data>/logs, each base falling back to its usual place under $HOME. Nothing is created here.
Directories directories_for(std::string_view identifier);

}  // namespace kovraplus::framework
