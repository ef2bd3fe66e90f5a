// The hidden-position series that the broker's authentication service and the client share: the
// login's "check_sum" carries filler bytes at these positions, and the PIN check's signed text takes
// the bytes of the answer's message found there. The series is a deployment setting, strictly
// increasing; for a text of n bytes the positions are the series' members below n.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kovraplus {

// True when every member is greater than the one before it.
bool is_increasing(std::span<const std::uint32_t> series);

// The bytes at the series' positions, in order.
std::string pick_hidden(std::string_view text, std::span<const std::uint32_t> series);
// The bytes at every other position, in order.
std::string remove_hidden(std::string_view text, std::span<const std::uint32_t> series);
// `kept` with filler bytes put at the series' positions, so that remove_hidden gives `kept` back;
// `fillers` gives the fillers in turn (repeating; 0 when empty).
std::string insert_hidden(std::string_view kept, std::string_view fillers, std::span<const std::uint32_t> series);

// Each byte as the character of that code (bytes of 128 or more as two-byte UTF-8).
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace kovraplus
