// The funds commands (catalogue, risk profile, favourites, fund watchlist, simulation), for the
// program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::funds {

const command::CommandSet& commands();

}  // namespace kovraplus::funds
