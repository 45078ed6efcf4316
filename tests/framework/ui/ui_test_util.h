#pragma once
// Starts the kit once per test program: the UI thread is the test thread,
// the theme is the installation's, skins are strict and the host headless.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui_test {

void StartKit();
std::filesystem::path DataDir();

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { StartKit(); }
  void TearDown() override;
};

// A window built from a skin file given by absolute path.
class SkinWindow : public ui::WindowImplBase {
 public:
  explicit SkinWindow(std::filesystem::path skin) : skin_(std::move(skin)) {}
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override;
  std::wstring GetWindowClassName() const override { return L"SkinWindow"; }
  void InitWindow() override { ++init_count; }
  ui::Control* CreateControl(const std::wstring& class_name) override;
  int init_count = 0;

 private:
  std::filesystem::path skin_;
};

// Opens a heap window from a skin at a fixed size; the window deletes itself when closed.
SkinWindow* OpenSkin(const std::string& file_in_data, int width = 400, int height = 300);

}  // namespace ui_test
