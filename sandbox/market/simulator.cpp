/*
 * Builds a market from a stock list and moves it on by random draws. The constructor sets up
 * stocks, indices and quotes and opens the first day; from then on step rolls the day over when
 * needed, trades or requotes the stocks in turn, and recomputes indices and totals from the
 * result. Indices and ticks refer to stocks by their position in stocks_, so its order must not
 * change. The same generator serves all draws, so adding, dropping or reordering one changes what
 * a seed yields. The users' orders are kept apart and laid over the random books.
 */
#include "market/simulator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace kovraplus::sandbox::market {

// Generated at build time from sandbox/data/ (see sandbox/CMakeLists.txt).
extern const char* const SANDBOX_MARKET_STOCK_INIT;
extern const char* const SANDBOX_SUSPENDED_STOCKS;

namespace {

// parse_listings reads up to field 16, so a usable line has at least 17.
constexpr std::size_t MIN_FIELDS = 17;
constexpr std::int64_t MAX_TRADE_LOTS = 250;
constexpr std::int64_t MAX_LEVEL_LOTS = 2500;
constexpr std::int64_t MAX_QUEUE = 60;
// The index levels before the first simulated day; later days start from the level the day before
// ended on.
constexpr double COMPOSITE_PREV = 7250.0;
constexpr double LQ45_PREV = 850.0;
constexpr double KOMPAS100_PREV = 1150.0;
constexpr double SECTOR_PREV = 1000.0;
constexpr std::size_t LQ45_SIZE = 15;
constexpr double IDX30_PREV = 450.0;
// The IDX30's members: a fixed list of the market's most traded names (those the listing lacks are left out).
constexpr std::array<std::string_view, 20> IDX30_CODES = {"BBCA", "BBRI", "BMRI", "BBNI", "TLKM", "ASII", "UNVR",
                                                          "ICBP", "INDF", "ADRO", "PTBA", "ANTM", "INCO", "MDKA",
                                                          "KLBF", "CPIN", "UNTR", "PGAS", "AMRT", "MEDC"};
constexpr double QUOTE_STEP = 0.0005;  // largest relative move of a quote per step
constexpr double QUOTE_BAND = 0.05;    // quotes stay within 5% of their previous close


// A number from 0 to n - 1, at the cost of one draw; n must be above zero, as it is the divisor.
std::int64_t below(Rng& rng, std::int64_t n) { return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)); }

// Empty fields are kept, so the columns after them hold their positions: "a||b" gives three
// pieces. The views point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> positive_number(std::string_view text) {
  // reff_price may be written with a fraction ("9875.0"); the whole part is the price.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12x" and "0.5" give none. Writing the test as !(value >= 1)
  // turns away NaN too, and the upper bound keeps the cast in range.
  if (ec != std::errc() || end != text.data() + text.size() || !(value >= 1) || value > PRICE_CEILING) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string sector_index_name(std::string_view sector) {
  static const std::array<std::pair<std::string_view, std::string_view>, 11> names = {{
      {"Finance", "IDXFINANCE"},
      {"Energy", "IDXENERGY"},
      {"Basic Materials", "IDXBASIC"},
      {"Industrials", "IDXINDUST"},
      {"Consumer Non-Cyclicals", "IDXNONCYC"},
      {"Consumer Cyclicals", "IDXCYCLIC"},
      {"Healthcare", "IDXHEALTH"},
      {"Infrastructures", "IDXINFRA"},
      {"Technology", "IDXTECHNO"},
      {"Properties & Real Estate", "IDXPROPERT"},
      {"Transportation & Logistic", "IDXTRANS"},
  }};
  for (const auto& [s, name] : names) {
    if (s == sector) return std::string(name);
  }
  // A sector outside the table gets a name from its letters alone: "Oil & Gas" becomes IDXOILGAS.
  std::string name = "IDX";
  for (char c : sector) {
    if (std::isalpha(static_cast<unsigned char>(c))) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// Sums in double; only the ratio of two such sums, at last and at previous prices, moves an index.
double capitalisation(const std::vector<Stock>& stocks, const std::vector<std::size_t>& members, bool at_prev) {
  double cap = 0;
  for (std::size_t i : members) {
    cap += static_cast<double>(stocks[i].shares) * static_cast<double>(at_prev ? stocks[i].prev : stocks[i].last);
  }
  return cap;
}

// The stocks' prev must be set for the day before this runs, as base_cap is taken from it. An open
// of 0 means the index has not opened yet.
void reset_index(Index& index, const std::vector<Stock>& stocks) {
  index.base_cap = capitalisation(stocks, index.members, true);
  index.open = 0;
  index.high = index.low = index.last = index.prev;
}

std::vector<Quote> initial_quotes() {
  return {
      {QuoteKind::GlobalIndex, "DJI", "Dow Jones Industrial Average", 44150.25, 0, 0, 0, 0},
      {QuoteKind::GlobalIndex, "SPX", "S&P 500", 6045.10, 0, 0, 0, 0},
      {QuoteKind::GlobalIndex, "N225", "Nikkei 225", 39470.44, 0, 0, 0, 0},
      {QuoteKind::GlobalIndex, "HSI", "Hang Seng", 19862.55, 0, 0, 0, 0},
      {QuoteKind::GlobalIndex, "STI", "Straits Times", 3795.81, 0, 0, 0, 0},
      {QuoteKind::Currency, "USDIDR", "US Dollar / Rupiah", 15935.0, 0, 0, 0, 0},
      {QuoteKind::Currency, "EURIDR", "Euro / Rupiah", 16740.0, 0, 0, 0, 0},
      {QuoteKind::Currency, "SGDIDR", "Singapore Dollar / Rupiah", 11820.0, 0, 0, 0, 0},
      {QuoteKind::Currency, "JPYIDR", "Yen / Rupiah", 103.85, 0, 0, 0, 0},
      {QuoteKind::Commodity, "GOLD", "Gold (USD/oz)", 2648.30, 0, 0, 0, 0},
      {QuoteKind::Commodity, "BRENT", "Brent crude (USD/bbl)", 73.52, 0, 0, 0, 0},
      {QuoteKind::Commodity, "COAL", "Newcastle coal (USD/t)", 128.40, 0, 0, 0, 0},
      {QuoteKind::Commodity, "NICKEL", "Nickel (USD/t)", 15720.0, 0, 0, 0, 0},
      {QuoteKind::Commodity, "CPO", "Crude palm oil (MYR/t)", 4810.0, 0, 0, 0, 0},
  };
}

// Adds (sign 1) or takes away (sign -1) the users' levels `own` to or from the book side `levels`;
// a level only the users' orders made goes with them. Bids are best (highest) first, offers lowest.
void overlay(std::vector<Level>& levels, const std::vector<Level>& own, std::int64_t sign, bool bids) {
  for (const Level& o : own) {
    // Finds either the level at this price or the place where it belongs, which holds only while
    // levels is sorted. With bids at 1000 and 990, an order at 995 goes in before 990.
    auto at = std::find_if(levels.begin(), levels.end(),
                           [&](const Level& l) { return bids ? l.price <= o.price : l.price >= o.price; });
    if (at != levels.end() && at->price == o.price) {
      at->lot += sign * o.lot;
      at->queue += sign * o.queue;
      // What remains after taking the users' lots away is the market's own: 500 lots less 200
      // leave 300, while a level of only their 200 disappears.
      if (at->lot <= 0) levels.erase(at);
    } else if (sign > 0) {
      levels.insert(at, o);
    }
  }
}

// Calls come in pairs: the orders are taken off before own_bids or own_offers change and put back
// afterwards. Adding twice without clearing the book would count them double.
void overlay_own(Stock& s, std::int64_t sign) {
  overlay(s.bids, s.own_bids, sign, true);
  overlay(s.offers, s.own_offers, sign, false);
}

// Orders at one price merge into one level whose queue counts them. The levels stand in order of
// arrival, not of price; overlay finds the place for each.
void add_own(std::vector<Level>& own, std::int64_t price, std::int64_t lots) {
  auto at = std::find_if(own.begin(), own.end(), [&](const Level& l) { return l.price == price; });
  if (at == own.end()) {
    own.push_back({price, lots, 1});
  } else {
    at->lot += lots;
    at->queue += 1;
  }
}

}  // namespace

Result<std::vector<Listing>> parse_listings(std::string_view stock_init, std::string_view suspended) {
  std::vector<std::string> halted;
  for (std::string_view line : split(suspended, '\n')) {
    line = trimmed(line);
    // "ABCD-RG" halts ABCD; lines with another ending are passed over, and the length test drops a
    // bare "-RG".
    if (line.size() > 3 && line.ends_with("-RG")) halted.emplace_back(line.substr(0, line.size() - 3));
  }
  std::vector<Listing> out;
  for (std::string_view line : split(stock_init, '\n')) {
    const auto f = split(trimmed(line), '|');
    // Blank and short lines are skipped, whereas a line with enough fields but a bad price or lot
    // size fails the whole list.
    if (f.size() < MIN_FIELDS) continue;
    Listing listing;
    listing.code = std::string(f[0]);
    const std::string who = "stock list: " + listing.code + ": ";
    listing.board = f[1].empty() ? "RG" : std::string(f[1]);
    listing.name = std::string(f[2]);
    listing.sector = std::string(f[6]);
    auto price = positive_number(f[8]);
    if (!price) return fail(who + "reference price is not a positive number: " + std::string(f[8]));
    auto lot = positive_number(f[9]);
    if (!lot) return fail(who + "lot size is not a positive number: " + std::string(f[9]));
    // The price steps start from a valid price, so 503 is raised to 505 here.
    listing.reference_price = ceil_to_tick(*price);
    listing.lot_size = *lot;
    // This number is optional: one that can't be read becomes 0 instead of failing the list.
    listing.seq_no = positive_number(f[11]).value_or(0);
    listing.notation = std::string(f[15]);
    listing.accelerated = f[16] == "1";
    listing.suspended = std::find(halted.begin(), halted.end(), listing.code) != halted.end();
    out.push_back(std::move(listing));
  }
  if (out.empty()) return fail("stock list: no stock");
  return out;
}

std::string_view built_in_suspended_stocks() { return SANDBOX_SUSPENDED_STOCKS; }

// Parsed once, on the first call; callers share the same list.
const std::vector<Listing>& built_in_listings() {
  static const std::vector<Listing> listings = [] {
    auto parsed = parse_listings(SANDBOX_MARKET_STOCK_INIT, SANDBOX_SUSPENDED_STOCKS);
    // The files are part of the build; a broken one must fail loudly at start.
    if (!parsed) throw std::logic_error(parsed.error().message);
    return std::move(*parsed);
  }();
  return listings;
}

Market::Market(std::vector<Listing> listings) {
  composite_.name = "COMPOSITE";
  composite_.prev = COMPOSITE_PREV;
  Index lq45{"LQ45", {}, LQ45_PREV};
  Index kompas100{"KOMPAS100", {}, KOMPAS100_PREV};
  Index idx30{"IDX30", {}, IDX30_PREV};
  std::vector<Index> sectors;
  // The first stock gets 41 billion shares, the second 21 billion and the fortieth 2 billion; then
  // the pattern starts over.
  for (auto& listing : listings) {
    Stock stock;
    // Larger caps for the earlier stocks of the list, so that the banks lead the composite.
    stock.shares = 1'000'000'000LL * (1 + static_cast<std::int64_t>(40 / (1 + stocks_.size() % 40)));
    stock.listing = std::move(listing);
    stock.prev = stock.last = stock.listing.reference_price;
    // Members are kept as positions because pointers would break when stocks_ grows.
    const std::size_t i = stocks_.size();
    composite_.members.push_back(i);
    // Suspended stocks and those with a notation stay out of LQ45 and KOMPAS100, and LQ45 takes
    // the first 15 that pass. IDX30, the sectors and the composite apply no such test.
    if (!stock.listing.suspended && stock.listing.notation.empty()) {
      if (lq45.members.size() < LQ45_SIZE) lq45.members.push_back(i);
      kompas100.members.push_back(i);
    }
    if (std::find(IDX30_CODES.begin(), IDX30_CODES.end(), stock.listing.code) != IDX30_CODES.end()) idx30.members.push_back(i);
    const std::string sector = sector_index_name(stock.listing.sector);
    auto at = std::find_if(sectors.begin(), sectors.end(), [&](const Index& x) { return x.name == sector; });
    // insert may move the vector's storage, so the iterator is taken afresh from its result.
    if (at == sectors.end()) at = sectors.insert(sectors.end(), Index{sector, {}, SECTOR_PREV});
    at->members.push_back(i);
    stocks_.push_back(std::move(stock));
  }
  indices_.push_back(std::move(lq45));
  indices_.push_back(std::move(kompas100));
  indices_.push_back(std::move(idx30));
  for (auto& s : sectors) indices_.push_back(std::move(s));
  quotes_ = initial_quotes();
  start_day();
}

// Returns null for an unknown code. The pointer leads into stocks_, so later steps show through
// it.
const Stock* Market::find(std::string_view code) const {
  for (const auto& s : stocks_) {
    if (s.listing.code == code) return &s;
  }
  return nullptr;
}

// Turns the last prices into the previous closes and clears the day's figures. Stocks come first,
// since the indices take their base from the stocks' new prev.
void Market::start_day() {
  for (auto& s : stocks_) {
    s.prev = s.last;
    // Zero in open marks a stock that has not traded today; trade relies on it to spot the first
    // deal.
    s.open = s.volume_lots = s.value = s.freq = s.last_lot = s.iep = s.iev = 0;
    s.high = s.low = s.last;
    s.limits = auto_rejection_limits(s.prev, s.call_auction());
    // Yesterday's orders have expired; the book fills again as the day's orders come.
    s.bids.clear();
    s.offers.clear();
    s.bid_ind.clear();
    s.offer_ind.clear();
    // The users' orders stay until they fill or are withdrawn.
    overlay_own(s, 1);
  }
  // At construction no index or quote has a last level yet, so their given prev is kept.
  if (steps_ > 0) {
    composite_.prev = composite_.last;
    for (auto& index : indices_) index.prev = index.last;
  }
  reset_index(composite_, stocks_);
  for (auto& index : indices_) reset_index(index, stocks_);
  for (auto& q : quotes_) {
    if (steps_ > 0) q.prev = q.last;
    q.open = q.last = q.high = q.low = q.prev;
  }
  totals_ = {};
  totals_.base_value = static_cast<std::int64_t>(composite_.base_cap);
}

// The order matters: the day rolls over before any draw, so that trades meet the new limits, and
// the session is stored before the stocks are handled, since trade and update_indices read it.
Tick Market::step(MarketTime now, Rng& rng) {
  Tick tick;
  tick.number = ++steps_;
  tick.time = now;
  tick.session = session_at(now.seconds);
  // The constructor has opened the first day already, so the first step doesn't open another.
  if (steps_ > 1 && now.day != day_) start_day();
  day_ = now.day;
  tick.session_changed = steps_ == 1 || tick.session != session_;
  // Only a direct move from Session1 to Break counts; a clock that jumps over the break gives no
  // recap.
  tick.half_day_recap = tick.session_changed && session_ == Session::Session1 && tick.session == Session::Break;
  // Passing from one auction phase to the next doesn't count, so the indicative prices last until
  // the auction as a whole is over.
  const bool auction_ended = tick.session_changed && is_call_auction(session_) && !is_call_auction(tick.session);
  session_ = tick.session;

  for (std::size_t i = 0; i < stocks_.size(); ++i) {
    Stock& s = stocks_[i];
    if (auction_ended && (s.iep != 0 || !s.bid_ind.empty())) {
      s.iep = s.iev = 0;
      s.bid_ind.clear();
      s.offer_ind.clear();
      s.last_update = now.seconds;
      tick.changed.push_back(i);
    }
    // Suspended stocks use no draws, so suspending one shifts the numbers all later stocks get.
    if (s.listing.suspended) continue;
    // Every stock draws the same numbers whatever the session, so the sessions of one seed line up.
    const std::int64_t roll = below(rng, 4);
    // In continuous sessions half the rolls trade and a quarter only rebuild the book; in auctions
    // half set new indicative prices. The remaining rolls leave the stock alone.
    if (is_continuous(session_) && roll < 2) {
      trade(i, now.seconds, rng, tick);
    } else if (is_continuous(session_) && roll == 2) {
      rebuild_book(s, below(rng, 2) == 0, rng);
      s.last_update = now.seconds;
      tick.changed.push_back(i);
    } else if (is_call_auction(session_) && roll < 2) {
      auction(i, rng);
      s.last_update = now.seconds;
      tick.changed.push_back(i);
    }
  }
  // A stock whose auction figures were cleared may also have traded in this step and be listed
  // twice. unique drops only neighbours, hence the sort.
  std::sort(tick.changed.begin(), tick.changed.end());
  tick.changed.erase(std::unique(tick.changed.begin(), tick.changed.end()), tick.changed.end());
  // Runs after all stocks are done, so the indices show one consistent state. A session change
  // refreshes them even without trades.
  if (!tick.trades.empty() || tick.session_changed) {
    update_indices();
    tick.indices_changed = true;
  }
  // The quotes move in every step, whatever the session.
  walk_quotes(rng);
  return tick;
}

const std::vector<BrokerListing>& broker_listings() {
  // The order is the draw's: a seed picks the same brokers every run.
  static const std::vector<BrokerListing> brokers = {
      {"YP", "Yudha Prima Sekuritas", "LOCAL"},       {"CC", "Cakra Capital Sekuritas", "LOCAL"},
      {"PD", "Pundi Dana Sekuritas", "LOCAL"},        {"NI", "Nusa Investama Sekuritas", "LOCAL"},
      {"AK", "Arkadia Kapital Securities", "FOREIGN"}, {"BK", "Bukit Kencana Sekuritas", "LOCAL"},
      {"KZ", "Kaizen Securities Indonesia", "FOREIGN"}, {"ZP", "Zenith Pacific Securities", "FOREIGN"},
      {"MG", "Mega Gemilang Sekuritas", "LOCAL"},     {"RX", "Rexford Securities Indonesia", "FOREIGN"},
  };
  return brokers;
}

// Draws a price at most one step from the last, books the deal in the day's figures, and rebuilds
// the book around it. In the post-trading session the price stays put and only the side is drawn.
void Market::trade(std::size_t i, std::int64_t now, Rng& rng, Tick& tick) {
  Stock& s = stocks_[i];
  std::int64_t price = s.last;
  bool buyer_initiated = below(rng, 2) == 0;
  if (session_ != Session::PostTrading) {
    // A pull back toward the previous close keeps the walk from sticking at a limit.
    const std::int64_t bias = std::clamp<std::int64_t>((s.last - s.prev) * 100 / std::max<std::int64_t>(s.prev, 1), -10, 10);
    const std::int64_t r = below(rng, 100);
    if (r < 33 - bias) {
      // At the limit the min holds the price there, so the stock goes on trading at ara.
      price = std::min(tick_up(s.last), s.limits.ara);
      buyer_initiated = true;
    } else if (r >= 67 - bias) {
      price = std::max(tick_down(s.last), s.limits.arb);
      buyer_initiated = false;
    }
  }
  const std::int64_t lot = 1 + below(rng, MAX_TRADE_LOTS);
  s.last = price;
  // Until now high and low held the previous close; the first trade replaces them, so a gap at the
  // open doesn't stretch the day's range.
  if (s.open == 0) s.open = s.high = s.low = price;
  s.high = std::max(s.high, price);
  s.low = std::min(s.low, price);
  s.volume_lots += lot;
  // Lots become shares here: 5 lots of 100 at 1000 add 500000.
  s.value += price * lot * s.listing.lot_size;
  s.freq += 1;
  s.last_lot = lot;
  s.last_update = now;
  // Must follow the update of s.last, which the new book is built around.
  rebuild_book(s, buyer_initiated, rng);

  Trade t;
  t.time = now;
  t.stock = i;
  t.price = price;
  t.lot = lot;
  const std::vector<BrokerListing>& brokers = broker_listings();
  const auto count = static_cast<std::int64_t>(brokers.size());
  // The two brokers are drawn independently, so one may stand on both sides.
  t.buyer = std::string(brokers[static_cast<std::size_t>(below(rng, count))].code);
  t.seller = std::string(brokers[static_cast<std::size_t>(below(rng, count))].code);
  t.buyer_type = below(rng, 3) == 0 ? "A" : "I";
  t.seller_type = below(rng, 3) == 0 ? "A" : "I";
  // The counter isn't reset by start_day, so the numbers keep rising from day to day.
  t.trade_no = std::to_string(++trade_counter_);
  t.action = buyer_initiated ? "BUY" : "SELL";
  tick.trades.push_back(std::move(t));
  tick.changed.push_back(i);
}

// Replaces both sides with random levels going outward from the last price, up to BOOK_DEPTH a
// side. Levels beyond the limits are left out, so a side may be short or empty near ara or arb.
void Market::rebuild_book(Stock& s, bool buyer_initiated, Rng& rng) {
  // The last trade took the best level on its aggressor's side: a buy leaves the last price on
  // the offer side, a sell on the bid side.
  std::int64_t offer = buyer_initiated ? s.last : tick_up(s.last);
  // With a last price of 1000, a buy gives 1000 offered and 995 bid, a sell 1005 offered and 1000
  // bid.
  std::int64_t bid = buyer_initiated ? tick_down(s.last) : s.last;
  s.bids.clear();
  s.offers.clear();
  for (std::size_t k = 0; k < BOOK_DEPTH; ++k) {
    if (offer <= s.limits.ara) {
      const std::int64_t lot = 1 + below(rng, MAX_LEVEL_LOTS);
      // The queue grows with the lots, one order per 40, up to 61: 1000 lots give 26.
      s.offers.push_back({offer, lot, 1 + std::min(lot / 40, MAX_QUEUE)});
      offer = tick_up(offer);
    }
    if (bid >= s.limits.arb && bid >= 1) {
      const std::int64_t lot = 1 + below(rng, MAX_LEVEL_LOTS);
      s.bids.push_back({bid, lot, 1 + std::min(lot / 40, MAX_QUEUE)});
      // tick_down stops at 1 and would repeat that level; 0 fails the test above and ends the
      // bids.
      bid = bid > 1 ? tick_down(bid) : 0;
    }
  }
  // The clearing above also removed the users' levels, so they are added just once here.
  overlay_own(s, 1);
}

// Takes the full set of standing orders, not a change to it: a stock without orders in the list
// loses those it had, and an empty list withdraws them all. Returns the positions of the stocks
// whose orders differ, in ascending order.
std::vector<std::size_t> Market::stand_orders(const std::vector<StandingOrder>& orders, std::int64_t now) {
  std::vector<std::vector<Level>> bids(stocks_.size());
  std::vector<std::vector<Level>> offers(stocks_.size());
  for (const StandingOrder& o : orders) {
    if (o.lots <= 0) continue;
    for (std::size_t i = 0; i < stocks_.size(); ++i) {
      // A side other than 'B' counts as an offer; a code that isn't listed matches no stock and is
      // dropped.
      if (stocks_[i].listing.code == o.stock) add_own(o.side == 'B' ? bids[i] : offers[i], o.price, o.lots);
    }
  }
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < stocks_.size(); ++i) {
    Stock& s = stocks_[i];
    // Leaves untouched stocks out of the result and keeps their update time.
    if (bids[i] == s.own_bids && offers[i] == s.own_offers) continue;
    // Uses the old own levels, so it has to come before they are replaced.
    overlay_own(s, -1);
    s.own_bids = std::move(bids[i]);
    s.own_offers = std::move(offers[i]);
    overlay_own(s, 1);
    s.last_update = now;
    changed.push_back(i);
  }
  return changed;
}

// Sets the indicative price and volume without touching last or the day's figures, as nothing
// trades yet.
void Market::auction(std::size_t i, Rng& rng) {
  Stock& s = stocks_[i];
  std::int64_t iep = s.last;
  // From -2 to 2 steps, so at most one of the two loops runs; the limits bound the price at each
  // step.
  const std::int64_t moves = below(rng, 5) - 2;
  for (std::int64_t k = 0; k < moves; ++k) iep = std::min(tick_up(iep), s.limits.ara);
  for (std::int64_t k = 0; k > moves; --k) iep = std::max(tick_down(iep), s.limits.arb);
  s.iep = iep;
  s.iev = 1 + below(rng, MAX_LEVEL_LOTS * 4);
  // Both sides stand at the indicative price, each with more than half the indicative volume.
  s.bid_ind = {{iep, s.iev / 2 + 1 + below(rng, MAX_LEVEL_LOTS), 1 + below(rng, MAX_QUEUE)}};
  s.offer_ind = {{iep, s.iev / 2 + 1 + below(rng, MAX_LEVEL_LOTS), 1 + below(rng, MAX_QUEUE)}};
  // The regular book is still built around the last price, not the indicative one.
  rebuild_book(s, below(rng, 2) == 0, rng);
}

void Market::update_indices() {
  auto recompute = [this](Index& index) {
    // An index without members has no base to divide by and keeps its level.
    if (index.base_cap <= 0) return;
    // Measured from the day's base and not from the last level, so rounding doesn't build up: 7250
    // with the members' value up 2 percent gives 7395.
    index.last = index.prev * capitalisation(stocks_, index.members, false) / index.base_cap;
    // Updates during an auction leave open at 0; the first one in a continuous session sets it.
    if (index.open == 0 && is_continuous(session_)) index.open = index.last;
    index.high = std::max(index.high, index.last);
    index.low = std::min(index.low, index.last);
  };
  recompute(composite_);
  for (auto& index : indices_) recompute(index);
  MarketTotals t;
  t.base_value = static_cast<std::int64_t>(composite_.base_cap);
  for (const auto& s : stocks_) {
    t.market_value += s.shares * s.last;
    t.volume += s.volume_lots * s.listing.lot_size;
    t.freq += s.freq;
    t.trade_value += s.value;
    // Tested first, so a stock without a trade today counts as untraded and not as unchanged.
    if (s.freq == 0) {
      ++t.untraded;
    } else if (s.last > s.prev) {
      ++t.advancing;
    } else if (s.last < s.prev) {
      ++t.declining;
    } else {
      ++t.unchanged;
    }
  }
  totals_ = t;
}

void Market::walk_quotes(Rng& rng) {
  for (auto& q : quotes_) {
    // The draw of 0 to 2000 becomes -1 to 1 and then at most 0.05 percent either way: 2000 lifts a
    // quote of 1000 by 0.5.
    const double move = (static_cast<double>(below(rng, 2001)) - 1000.0) / 1000.0 * QUOTE_STEP;
    q.last = std::clamp(q.last * (1.0 + move), q.prev * (1.0 - QUOTE_BAND), q.prev * (1.0 + QUOTE_BAND));
    q.high = std::max(q.high, q.last);
    q.low = std::min(q.low, q.last);
  }
}

}  // namespace kovraplus::sandbox::market
