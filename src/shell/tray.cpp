// The tray icon through AppIndicator (any StatusNotifierWatcher shows it):
// its menu opens the window, starts a new message, opens the Agents tab or
// quits. Whether a tray host is connected decides what closing the window
// does (app.cpp). Main thread.
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app.hpp"
#include "app_icon.hpp"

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

std::optional<std::string> make_own_icon_findable() {
  namespace fs = std::filesystem;
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (gtk_icon_theme_has_icon(theme, "ornevo-mail")) return std::nullopt;  // the package installed it
  const fs::path root = fs::path(g_get_user_cache_dir()) / "ornevo-mail" / "icons";
  const fs::path file = root / "hicolor" / "scalable" / "apps" / "ornevo-mail.svg";
  const std::string_view icon(kAppIconSvg);
  std::error_code ec;
  std::ifstream old(file, std::ios::binary);
  const std::string held{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
  if (held != icon) {
    fs::create_directories(file.parent_path(), ec);
    const fs::path part = file.string() + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(icon.data(), static_cast<std::streamsize>(icon.size()));
      if (!out) return std::nullopt;
    }
    fs::rename(part, file, ec);
    if (ec) return std::nullopt;
  }
  gtk_icon_theme_append_search_path(theme, root.c_str());
  return root.string();
}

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
  // Always the program's own icon, the one its desktop entry names: where the
  // package did not install it, the tray host is told the folder it was
  // written to.
  AppIndicator* indicator =
      app_indicator_new("ornevo-mail", "ornevo-mail", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator) return {};
  if (const auto& folder = the_shell().own_icon_folder)
    app_indicator_set_icon_theme_path(indicator, folder->c_str());
  app_indicator_set_title(indicator, "Ornevo Mail");
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(on_connection_changed),
                   nullptr);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  the_shell().tray = indicator;  // kept for the life of the process
  return {};
}

}  // namespace shell
