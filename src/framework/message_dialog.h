// A native message dialog: information kind, one OK button, shown without waiting.
#pragma once

#include <functional>
#include <string>

namespace kovraplus::framework {

struct MessageDialog {
  std::string title;
  std::string message;
  // The window the dialog belongs to; empty: none.
  std::string parent_label;
};

// Hears, on the main thread, whether the dialog was confirmed (OK) rather than dismissed.
using MessageDialogDone = std::function<void(bool confirmed)>;

}  // namespace kovraplus::framework
