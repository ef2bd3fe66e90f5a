/*
 * Merges several command tables into one array, records a name that occurs twice, and builds the
 * length index that CommandSet::find searches by.
 */
#include "command/compose.h"

#include <algorithm>

namespace kovraplus::command {

ComposedTable compose(std::span<const CommandSet> tables) {
  ComposedTable t;
  for (const CommandSet& set : tables) t.sorted_.insert(t.sorted_.end(), set.commands().begin(), set.commands().end());
  std::sort(t.sorted_.begin(), t.sorted_.end(), detail::by_length_then_name);
  for (std::size_t i = 1; i < t.sorted_.size(); ++i) {
    if (t.sorted_[i].name == t.sorted_[i - 1].name) {
      t.duplicate_ = std::string(t.sorted_[i].name);
      break;
    }
  }
  std::size_t i = 0;
  // first_[n] becomes the index of the first name with at least n characters: lengths 3, 5, 5 give
  // first_[4] = 1 and first_[6] = 3.
  for (std::size_t n = 0; n < t.first_.size(); ++n) {
    while (i < t.sorted_.size() && t.sorted_[i].name.size() < n) ++i;
    t.first_[n] = static_cast<std::uint16_t>(i);
  }
  return t;
}

}  // namespace kovraplus::command
