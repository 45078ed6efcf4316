// The display's clipboard. Text goes as UTF8_STRING and
// text/plain;charset=utf-8, file lists as text/uri-list and the file
// managers' copied-files target, pictures through the image targets;
// any other format is a target of its own name carrying the bytes.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>

#include "framework/base/logger.h"
#include "framework/host/gtk_host.h"
#include "framework/ui/clipboard.h"

namespace host {

namespace {

const char kUtf8String[] = "UTF8_STRING";
const char kTextPlainUtf8[] = "text/plain;charset=utf-8";
const char kUriList[] = "text/uri-list";
const char kCopiedFiles[] = "x-special/gnome-copied-files";

// ProvideData uses info to tell which kind of target was asked for; a custom format's info is
// kInfoOwnBase plus its index in Offer::items, and subtracting kInfoOwnBase recovers that index.
enum TargetInfo : guint { kInfoText = 1, kInfoUriList, kInfoCopiedFiles, kInfoImage, kInfoOwnBase = 100 };

// What this process offers; owned by GTK's clipboard until it lets go.
struct Offer {
  // Each item pairs a format name with its bytes, in the order GetFormats returned them; that
  // order fixes the custom info numbers.
  std::vector<std::pair<std::string, std::string>> items;
};

GtkClipboard* Clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Paths that g_filename_to_uri rejects are skipped, so the list may come out shorter than the one
// encoded.
std::vector<std::string> FileUris(const std::string& encoded) {
  std::vector<std::string> uris;
  for (const auto& path : ui::DecodeFileList(encoded)) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  return uris;
}

// Returns a new pixbuf reference, which the caller must unref, or null when writing or closing the
// loader fails.
GdkPixbuf* PixbufFromPng(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  // The loader is closed even after a failed write, and the result is good only if both steps
  // succeeded.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf, so a reference is taken before the loader is unreffed.
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

// GTK calls this when another client asks for one target; info is the number SetClipboard gave
// that target. A format missing from the offer leaves data unset.
void ProvideData(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
  const Offer* offer = static_cast<const Offer*>(user);
  auto find = [offer](const std::string& format) -> const std::string* {
    for (const auto& item : offer->items) {
      if (item.first == format) return &item.second;
    }
    return nullptr;
  };
  GdkAtom target = gtk_selection_data_get_target(data);
  if (info == kInfoText) {
    if (const std::string* text = find(ui::kClipboardText)) {
      gtk_selection_data_set_text(data, text->data(), static_cast<gint>(text->size()));
    }
  } else if (info == kInfoUriList || info == kInfoCopiedFiles) {
    const std::string* files = find(ui::kClipboardFiles);
    if (!files) return;
    std::vector<std::string> uris = FileUris(*files);
    if (info == kInfoUriList) {
      std::vector<gchar*> list;
      for (auto& uri : uris) list.push_back(uri.data());
      // gtk_selection_data_set_uris takes a null-terminated array; its pointers point into uris,
      // which lives until this branch ends.
      list.push_back(nullptr);
      gtk_selection_data_set_uris(data, list.data());
    } else {
      std::string text = "copy";
      for (const auto& uri : uris) text += "\n" + uri;
      gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(text.data()),
                             static_cast<gint>(text.size()));
    }
  } else if (info == kInfoImage) {
    const std::string* png = find(ui::kClipboardImage);
    GdkPixbuf* pixbuf = png ? PixbufFromPng(*png) : nullptr;
    if (!pixbuf) return;
    gtk_selection_data_set_pixbuf(data, pixbuf);
    g_object_unref(pixbuf);
  } else if (info >= kInfoOwnBase && info - kInfoOwnBase < offer->items.size()) {
    const std::string& bytes = offer->items[info - kInfoOwnBase].second;
    gtk_selection_data_set(data, target, 8, reinterpret_cast<const guchar*>(bytes.data()),
                           static_cast<gint>(bytes.size()));
  }
}

// GTK calls this when the clipboard is replaced or cleared; the offer is deleted here.
void ReleaseOffer(GtkClipboard*, gpointer user) { delete static_cast<Offer*>(user); }

// These targets describe or manage the selection rather than carry data, so they are never
// reported as formats.
bool IsHousekeepingTarget(const std::string& name) {
  return name == "TARGETS" || name == "TIMESTAMP" || name == "MULTIPLE" || name == "SAVE_TARGETS" ||
         name == "DELETE" || name == "INSERT_PROPERTY" || name == "INSERT_SELECTION";
}

// The kit's name for one target the clipboard offers.
std::string FormatOfTarget(GdkAtom atom) {
  gchar* raw = gdk_atom_name(atom);
  std::string name = raw ? raw : "";
  g_free(raw);
  if (name.empty() || IsHousekeepingTarget(name)) return std::string();
  // Text targets are recognised first, so UTF8_STRING and text/plain both map to the kit's text
  // format; files come next, then images.
  if (gtk_targets_include_text(&atom, 1)) return ui::kClipboardText;
  if (name == kUriList || name == kCopiedFiles) return ui::kClipboardFiles;
  if (gtk_targets_include_image(&atom, 1, FALSE)) return ui::kClipboardImage;
  // Any other target name stands as its own format, matching SetClipboard, which interns a custom
  // format name as a target.
  return name;
}

// Blocks until the clipboard owner answers; returns false when there is no data or its length is
// negative.
bool ReadTarget(const char* target, std::string* bytes) {
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(Clipboard(), gdk_atom_intern(target, FALSE));
  if (!data) return false;
  gint length = 0;
  const guchar* raw = gtk_selection_data_get_data_with_length(data, &length);
  bool ok = raw && length >= 0;
  if (ok) bytes->assign(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
  gtk_selection_data_free(data);
  return ok;
}

// Local files named by a list of URIs, one a line; other schemes are left out.
std::vector<std::filesystem::path> FilesOfUriLines(const std::string& text, bool skip_first_line) {
  std::vector<std::filesystem::path> files;
  std::size_t start = 0;
  bool first = true;
  // "<=" lets the last line be read even when the text does not end in a newline.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Stripping the CR lets lines that end in CRLF parse too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The copied-files text begins with "copy" or "cut" on its first line, which is not a URI.
    bool skip = first && skip_first_line;
    first = false;
    // Lines starting with "#" are comments in a URI list.
    if (skip || line.empty() || line[0] == '#') continue;
    // g_filename_from_uri returns null for non-file URIs, and those are skipped.
    gchar* path = g_filename_from_uri(line.c_str(), nullptr, nullptr);
    if (path) files.emplace_back(path);
    g_free(path);
  }
  return files;
}

bool ReadFiles(std::string* bytes) {
  std::string raw;
  std::vector<std::filesystem::path> files;
  if (ReadTarget(kUriList, &raw)) files = FilesOfUriLines(raw, false);
  // The file managers' own target starts with "copy" or "cut".
  if (files.empty() && ReadTarget(kCopiedFiles, &raw)) files = FilesOfUriLines(raw, true);
  if (files.empty()) return false;
  *bytes = ui::EncodeFileList(files);
  return true;
}

bool ReadImage(std::string* bytes) {
  GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(Clipboard());
  if (!pixbuf) return false;
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // Whatever image format the owner offers is re-encoded as PNG, the same bytes that ProvideData
  // expects for the image format.
  bool ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
  if (ok) bytes->assign(buffer, size);
  else QLOG_WAR("clipboard", L"clipboard picture not encoded: {0}") << (error ? error->message : "");
  if (error) g_error_free(error);
  g_free(buffer);
  g_object_unref(pixbuf);
  return ok;
}

}  // namespace

void GtkPlatform::SetClipboard(const ui::DataObject& data) {
  // The bytes are copied now, so later changes to the DataObject are not seen by pasting clients.
  auto offer = std::make_unique<Offer>();
  for (const std::string& format : data.GetFormats()) {
    std::string bytes;
    if (data.GetData(format, &bytes)) offer->items.emplace_back(format, std::move(bytes));
  }
  // An offer with no data clears the clipboard instead of claiming it with nothing.
  if (offer->items.empty()) {
    ClearClipboard();
    return;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  for (std::size_t i = 0; i < offer->items.size(); ++i) {
    const std::string& format = offer->items[i].first;
    if (format == ui::kClipboardText) {
      gtk_target_list_add(list, gdk_atom_intern_static_string(kUtf8String), 0, kInfoText);
      gtk_target_list_add(list, gdk_atom_intern_static_string(kTextPlainUtf8), 0, kInfoText);
    } else if (format == ui::kClipboardFiles) {
      gtk_target_list_add(list, gdk_atom_intern_static_string(kUriList), 0, kInfoUriList);
      gtk_target_list_add(list, gdk_atom_intern_static_string(kCopiedFiles), 0, kInfoCopiedFiles);
    } else if (format == ui::kClipboardImage) {
      // TRUE adds only the image formats that GdkPixbuf can write.
      gtk_target_list_add_image_targets(list, kInfoImage, TRUE);
    } else {
      // The index i makes the info number that ProvideData maps back to this item.
      gtk_target_list_add(list, gdk_atom_intern(format.c_str(), FALSE), 0, kInfoOwnBase + static_cast<guint>(i));
    }
  }
  gint count = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
  // The offer is released before the call; GTK deletes it through ReleaseOffer, and if the
  // clipboard is not taken it is deleted here.
  Offer* owned = offer.release();
  if (!gtk_clipboard_set_with_data(Clipboard(), entries, static_cast<guint>(count), ProvideData, ReleaseOffer,
                                   owned)) {
    delete owned;
    QLOG_WAR("clipboard", L"clipboard not taken");
  }
  gtk_target_table_free(entries, count);
  gtk_target_list_unref(list);
}

std::vector<std::string> GtkPlatform::GetClipboardFormats() {
  std::vector<std::string> formats;
  GdkAtom* targets = nullptr;
  gint count = 0;
  // No owner or no answer gives an empty list.
  if (!gtk_clipboard_wait_for_targets(Clipboard(), &targets, &count)) return formats;
  for (gint i = 0; i < count; ++i) {
    std::string format = FormatOfTarget(targets[i]);
    // Several targets map to the same kit format, for example both text targets; only the first is
    // kept, in the order offered.
    if (!format.empty() && std::find(formats.begin(), formats.end(), format) == formats.end()) {
      formats.push_back(format);
    }
  }
  g_free(targets);
  return formats;
}

bool GtkPlatform::GetClipboardData(const std::string& format, std::string* bytes) {
  if (format == ui::kClipboardText) {
    gchar* text = gtk_clipboard_wait_for_text(Clipboard());
    if (!text) return false;
    *bytes = text;
    g_free(text);
    return true;
  }
  if (format == ui::kClipboardFiles) return ReadFiles(bytes);
  if (format == ui::kClipboardImage) return ReadImage(bytes);
  return ReadTarget(format.c_str(), bytes);
}

void GtkPlatform::ClearClipboard() { gtk_clipboard_clear(Clipboard()); }

}  // namespace host
