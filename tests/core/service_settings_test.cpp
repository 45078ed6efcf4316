/*
 * Checks that ServiceSettings::Load reads key=value lines from the service section of an INI file
 * into public fields, and leaves each field at the value a new object has when the file is missing
 * or a value is refused. In these cases Load returns false only for a missing file: a file whose
 * values are all refused still loads as true. The last test ties the defaults in code to the
 * config.ini shipped under resources.
 */
#include "core/service_settings.h"

#include <gtest/gtest.h>

#include "platform/temp_folder_test_util.h"

namespace {

using platform_test::TempFolder;
using platform_test::WriteBytes;

TEST(ServiceSettings, MissingFileKeepsDefaults) {
  TempFolder temp;
  ui::ServiceSettings settings;
  // With no file Load reports false, and the fields keep what a new object holds, such as port
  // 19090.
  EXPECT_FALSE(settings.Load(temp.path() / "none.ini"));
  EXPECT_EQ(settings.service_host, "127.0.0.1");
  EXPECT_EQ(settings.rest_port, 19090);
}

TEST(ServiceSettings, ReadsTheServiceSection) {
  TempFolder temp;
  auto file = temp.path() / "config.ini";
  // Keys under [config] must be ignored, so its service_host does not win. The [service] section
  // is read whether written in lower case, as here, or in capitals, as in the next test. Blanks
  // around pair entries are dropped, so " 11" reads as "11".
  WriteBytes(file,
             "[config]\nservice_host=wrong.section\n"
             "[service]\n"
             "service_host=desk.example.com\nrest_port=8080\nws_port=8081\nmedia_port=8443\n"
             "agreement_host=[::1]\nupdate_host=10.1.2.3\nupdate_port=2026\n"
             "sign_text=abcdefghijklmnopqrstuvwxyz0123456789\n"
             "mobile_single=0123456789\nmobile_pair=00, 11,22,33,44,55,66,77,88,99\n"
             "mobile_run=ABCDEFGHIJ\nmobile_run_marker=-\n"
             "login_db_key=k1\nuser_db_key=k2\nca_file=/etc/orv/ca.pem\ntrace_file=/tmp/trace.log\n"
             "picture_download_limit=2048\nfile_download_limit=104857600\n");
  ui::ServiceSettings s;
  ASSERT_TRUE(s.Load(file));
  EXPECT_EQ(s.service_host, "desk.example.com");
  EXPECT_EQ(s.rest_port, 8080);
  EXPECT_EQ(s.ws_port, 8081);
  EXPECT_EQ(s.media_port, 8443);
  EXPECT_EQ(s.agreement_host, "[::1]");
  EXPECT_EQ(s.update_host, "10.1.2.3");
  EXPECT_EQ(s.update_port, 2026);
  EXPECT_EQ(s.sign_text, "abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(s.mobile_single, "0123456789");
  EXPECT_EQ(s.mobile_pair[1], "11");
  EXPECT_EQ(s.mobile_pair[9], "99");
  EXPECT_EQ(s.mobile_run, "ABCDEFGHIJ");
  EXPECT_EQ(s.mobile_run_marker, "-");
  EXPECT_EQ(s.login_db_key, "k1");
  EXPECT_EQ(s.user_db_key, "k2");
  EXPECT_EQ(s.ca_file, "/etc/orv/ca.pem");
  EXPECT_EQ(s.trace_file, "/tmp/trace.log");
  EXPECT_EQ(s.picture_download_limit, 2048u);
  EXPECT_EQ(s.file_download_limit, 104857600u);
}

TEST(ServiceSettings, UnusableValuesKeepTheirDefaults) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"host with a slash", "service_host=evil.com/x"},
      {"host with a blank", "service_host=a b"},
      {"port zero", "rest_port=0"},
      {"port too large", "ws_port=70000"},
      {"port not a number", "update_port=20x5"},
      {"negative media port", "media_port=-1"},
      {"single table too short", "mobile_single=abc"},
      {"pair table with nine entries", "mobile_pair=a,b,c,d,e,f,g,h,i"},
      {"pair entry too long", "mobile_pair=abc,b,c,d,e,f,g,h,i,j"},
      {"pair entry empty", "mobile_pair=a,,c,d,e,f,g,h,i,j"},
      {"marker of two characters", "mobile_run_marker=xy"},
      {"signing text with a blank", "sign_text=abc def"},
      {"empty host", "service_host="},
      // A download always has a cap: none at all is not a value.
      {"picture cap of zero", "picture_download_limit=0"},
      {"picture cap with a unit", "picture_download_limit=10MB"},
      {"negative file cap", "file_download_limit=-1"},
      {"file cap beyond any disk", "file_download_limit=99999999999999999999"},
  };
  const ui::ServiceSettings defaults;
  // Each case writes a file holding one refused line. Load still succeeds, and every checked
  // field, not only the one named, must equal the default, so a refused value cannot shift any
  // other field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    // A fresh folder and file for each case keeps one case's line out of the next.
    WriteBytes(temp.path() / "config.ini", std::string("[Service]\n") + c.line + "\n");
    ui::ServiceSettings s;
    ASSERT_TRUE(s.Load(temp.path() / "config.ini"));
    EXPECT_EQ(s.service_host, defaults.service_host);
    EXPECT_EQ(s.rest_port, defaults.rest_port);
    EXPECT_EQ(s.ws_port, defaults.ws_port);
    EXPECT_EQ(s.media_port, defaults.media_port);
    EXPECT_EQ(s.update_port, defaults.update_port);
    EXPECT_EQ(s.mobile_single, defaults.mobile_single);
    for (int d = 0; d < 10; ++d) EXPECT_EQ(s.mobile_pair[d], defaults.mobile_pair[d]);
    EXPECT_EQ(s.mobile_run_marker, defaults.mobile_run_marker);
    EXPECT_EQ(s.sign_text, defaults.sign_text);
    EXPECT_EQ(s.picture_download_limit, defaults.picture_download_limit);
    EXPECT_EQ(s.file_download_limit, defaults.file_download_limit);
  }
}

TEST(ServiceSettings, ShippedFileGivesTheDefaults) {
  ui::ServiceSettings s;
  // ORV_SOURCE_DIR comes from the build; if the shipped file and the defaults in code drift apart,
  // this fails on service_host, sign_text or ws_port.
  ASSERT_TRUE(s.Load(std::filesystem::path(ORV_SOURCE_DIR) / "resources/themes/default/SysFile/config.ini"));
  const ui::ServiceSettings defaults;
  EXPECT_EQ(s.service_host, defaults.service_host);
  EXPECT_EQ(s.sign_text, defaults.sign_text);
  EXPECT_EQ(s.ws_port, defaults.ws_port);
}

}  // namespace
