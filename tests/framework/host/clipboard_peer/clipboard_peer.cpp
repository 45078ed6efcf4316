// Another program on the same display, for the clipboard tests:
//   clipboard_peer targets            the CLIPBOARD's targets, one a line
//   clipboard_peer read TARGET        that target's bytes on stdout
//   clipboard_peer offer-files PATH.. a file list, as the file managers do
//   clipboard_peer offer-png FILE     a picture, through the image targets
//   clipboard_peer offer TARGET FILE  the file's bytes under that target
// The offering forms print "ready" once they own the clipboard and end
// when another program takes it, or after 20 seconds.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_uris;
GdkPixbuf* g_picture = nullptr;
std::string g_bytes;

enum { kUriList = 1, kCopiedFiles, kImage, kBytes };

void Provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (info == kUriList) {
    std::vector<gchar*> list;
    for (auto& uri : g_uris) list.push_back(uri.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  } else if (info == kCopiedFiles) {
    std::string text = "copy";
    for (const auto& uri : g_uris) text += "\n" + uri;
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
  } else if (info == kImage && g_picture) {
    gtk_selection_data_set_pixbuf(data, g_picture);
  } else if (info == kBytes) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(g_bytes.data()), static_cast<gint>(g_bytes.size()));
  }
}

void Lost(GtkClipboard*, gpointer) { gtk_main_quit(); }

// Takes the list. What it offered is freed before the end: in a build
// with the leak checker a leak would end this program with a failure,
// which the tests read as the offer having gone wrong.
int Offer(GtkTargetList* list) {
  gint count = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // GTK copies the table.
  const bool owned =
      gtk_clipboard_set_with_data(clipboard, entries, static_cast<guint>(count), Provide, Lost, nullptr);
  gtk_target_table_free(entries, count);
  if (!owned) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const guint give_up = g_timeout_add_seconds(20, [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  if (g_main_context_find_source_by_id(nullptr, give_up)) g_source_remove(give_up);
  if (g_picture) g_object_unref(g_picture);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv) || argc < 2) return 2;
  std::string mode = argv[1];
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (mode == "targets") {
    GdkAtom* targets = nullptr;
    gint count = 0;
    if (!gtk_clipboard_wait_for_targets(clipboard, &targets, &count)) return 1;
    for (gint i = 0; i < count; ++i) {
      gchar* name = gdk_atom_name(targets[i]);
      std::printf("%s\n", name);
      g_free(name);
    }
    g_free(targets);
    return 0;
  }
  if (mode == "read" && argc == 3) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(argv[2], FALSE));
    if (!data) return 1;
    gint length = 0;
    const guchar* raw = gtk_selection_data_get_data_with_length(data, &length);
    if (raw && length > 0) std::fwrite(raw, 1, static_cast<std::size_t>(length), stdout);
    gtk_selection_data_free(data);
    return 0;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  if (mode == "offer-files") {
    for (int i = 2; i < argc; ++i) {
      gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
      if (uri) g_uris.emplace_back(uri);
      g_free(uri);
    }
    gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, kCopiedFiles);
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, kUriList);
    return Offer(list);
  }
  if (mode == "offer-png" && argc == 3) {
    g_picture = gdk_pixbuf_new_from_file(argv[2], nullptr);
    if (!g_picture) {
      gtk_target_list_unref(list);
      return 1;
    }
    gtk_target_list_add_image_targets(list, kImage, TRUE);
    return Offer(list);
  }
  if (mode == "offer" && argc == 4) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(argv[3], &contents, &length, nullptr)) {
      gtk_target_list_unref(list);
      return 1;
    }
    g_bytes.assign(contents, length);
    g_free(contents);
    gtk_target_list_add(list, gdk_atom_intern(argv[2], FALSE), 0, kBytes);
    return Offer(list);
  }
  gtk_target_list_unref(list);
  return 2;
}
