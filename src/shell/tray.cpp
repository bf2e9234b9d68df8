// The tray icon through AppIndicator (any StatusNotifierWatcher shows it):
// its menu opens the window, starts a new message, opens the Agents tab or
// quits. Whether a tray host is connected decides what closing the window
// does (app.cpp). Main thread.
#include <libayatana-appindicator/app-indicator.h>

#include "app.hpp"

namespace shell {
namespace {

void on_tray_item(GtkMenuItem*, gpointer id_ptr) {
  std::string_view id = static_cast<const char*>(id_ptr);
  if (id == "tray_open") {
    show_main_window();
  } else if (id == "tray_new") {
    show_main_window();
    emit_event("menu", "\"new_message\"");
  } else if (id == "tray_agent_studio") {
    open_agent_studio();
  } else if (id == "tray_quit") {
    g_application_quit(G_APPLICATION(the_shell().app));
  }
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer) {
  the_shell().tray_host_present = connected;
}

}  // namespace

void open_agent_studio() {
  show_main_window();
  emit_event("menu", "\"agent_studio\"");
}

std::expected<void, std::string> build_tray() {
  static const char* const kItems[][2] = {
      {"tray_open", "Open Ornevo Mail"}, {"tray_new", "New message"}, {"tray_agent_studio", "Agents"}};
  GtkWidget* menu = gtk_menu_new();
  if (!menu) return std::unexpected("the tray menu could not be created");
  for (const auto& [id, label] : kItems) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    if (!item) return std::unexpected("a tray menu item could not be created");
    g_signal_connect(item, "activate", G_CALLBACK(on_tray_item), const_cast<char*>(id));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  GtkWidget* quit = gtk_menu_item_new_with_label("Quit");
  g_signal_connect(quit, "activate", G_CALLBACK(on_tray_item), const_cast<char*>("tray_quit"));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  gtk_widget_show_all(menu);

  // The icon itself may fail (no tray at all); the program then runs without one.
  // The package's own icon; a copy run from the build tree, with no icon
  // installed, shows the theme's mail icon instead.
  const char* icon =
      gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "ornevo-mail") ? "ornevo-mail" : "mail-client";
  AppIndicator* indicator = app_indicator_new("ornevo-mail", icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return {};
  app_indicator_set_title(indicator, "Ornevo Mail");
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(on_connection_changed),
                   nullptr);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  the_shell().tray = indicator;  // kept for the life of the process
  return {};
}

}  // namespace shell
