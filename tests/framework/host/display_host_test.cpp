/*
 * Installing the display host must yield the headless kind when ORV_HEADLESS is set, when the
 * caller forces it, or when DISPLAY is unset, and the installed platform then reports itself
 * headless.
 */
#include "framework/host/display_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/ui/window_host.h"

namespace {

TEST(DisplayHost, HeadlessWhenForcedOrWithoutADisplay) {
  struct Case {
    const char* name;
    const char* headless_env;
    bool force;
  } cases[] = {{"environment", "1", false}, {"caller", nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.headless_env) setenv("ORV_HEADLESS", c.headless_env, 1);
    else unsetenv("ORV_HEADLESS");
    EXPECT_EQ(host::InstallDisplayHost(c.force), host::HostKind::kHeadless);
    EXPECT_TRUE(ui::GetHostPlatform()->IsHeadless());
  }
  unsetenv("ORV_HEADLESS");
  const char* display = std::getenv("DISPLAY");
  // DISPLAY is copied before unsetenv, which may invalidate getenv's pointer; an empty DISPLAY is
  // not put back.
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(host::InstallDisplayHost(false), host::HostKind::kHeadless);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
