#include "main_window/main_window_test_util.h"

#include <cairo.h>
#include <stdlib.h>

#include "core/path_util.h"
#include "framework/ui/box.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/private_kit_test_util.h"
#include "platform/app_folders.h"

namespace main_window_test {

namespace {

std::filesystem::path g_install;

}  // namespace

void StartKit() { g_install = kit_test::StartKitInPrivateHome("orv_main_window_test"); }

std::filesystem::path InstallFolder() { return g_install; }

bool WriteHeadPicture(const std::filesystem::path& file, unsigned rgb, const std::string& letter) {
  std::filesystem::create_directories(file.parent_path());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 80);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_select_font_face(cr, "Noto Sans CJK SC", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 40);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, letter.c_str(), &extents);
  cairo_move_to(cr, 40 - extents.width / 2 - extents.x_bearing, 40 - extents.height / 2 - extents.y_bearing);
  cairo_show_text(cr, letter.c_str());
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

ListsWindow::ListsWindow(int width, int height) {
  Create(nullptr, L"lists", 0, 0, true, ui::UiRect(0, 0, width, height));
  auto* root = new ui::HBox;
  root->SetBkColor(L"bk_panel");
  tourist = new ui::ListBox;
  tourist->SetName(L"tourist_list_item");
  user = new ui::ListBox;
  user->SetName(L"user_list_item");
  search = new ui::ListBox;
  search->SetName(L"searchList");
  for (ui::ListBox* list : {tourist, user, search}) root->Add(list);
  AttachRoot(root);
  ShowWindow(true, false);
}

ScopedScale::ScopedScale(int percent) : saved_(ui::DpiManager::GetInstance()->GetScale()) {
  ui::DpiManager::GetInstance()->SetScale(percent);
  ui::FontTable::Instance().Clear();
}

ScopedScale::~ScopedScale() {
  ui::DpiManager::GetInstance()->SetScale(saved_);
  ui::FontTable::Instance().Clear();
}

}  // namespace main_window_test
