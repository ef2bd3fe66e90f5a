// The application menu as a GtkMenuBar inside each window, and the message dialog. Internal to the
// GTK backend and its tests. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "framework/app_inner.h"
#include "framework/menu.h"
#include "framework/message_dialog.h"

namespace kovraplus::framework::gtk {

class GtkWindowImpl;

// "&Copy" -> "_Copy" (GTK's mnemonic mark); a literal "_" is doubled.
std::string mnemonic_label(std::string_view label);

// A menu bar for `window`. Own items report their id through core->menu_event; standard items act
// on `window`: editing on its web view, minimize and full screen on the window. The accelerators
// the web view does not handle itself (minimize) go into `accel_group`.
GtkWidget* build_menu_bar(const Menu& menu, App::Inner* core, std::weak_ptr<GtkWindowImpl> window,
                          GtkAccelGroup* accel_group);

// Shows an information dialog with one OK button over `parent` (may be null); returns at once.
void show_gtk_message_dialog(GtkWindow* parent, const MessageDialog& dialog, MessageDialogDone done);

}  // namespace kovraplus::framework::gtk
