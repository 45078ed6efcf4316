// Chat-list commands that leave the window: a file shown in its folder.

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/base/string_util.h"
#include "main_window/main_wnd.h"
#include "platform/opener_recorder_test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(MainWndChatCommandsTest, AFileIsShownInItsFolderWhateverItsName) {
  platform_test::OpenerRecorder recorder;
  platform_test::TempFolder folder;
  const fs::path file = folder.path() / "报价 单 \"终版\".xlsx";
  platform_test::WriteBytes(file, "x");
  ui::MainWnd::ShowInExplorerThread(nbase::UTF8ToUTF16(file.u8string()));
  ASSERT_TRUE(recorder.WaitForCalls(1));
  // One argument, the folder itself: nothing of the name reaches a shell.
  EXPECT_EQ(recorder.Calls().back(), std::vector<std::string>{fs::canonical(folder.path()).string()});
}

}  // namespace
