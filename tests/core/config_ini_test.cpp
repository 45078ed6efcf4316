/*
 * Tests LoadConfigIni and SaveConfigIni against files in a fresh temporary folder. Loading with no
 * file computes the identity from GetCpuId and the system. Each key is read with its own rules for
 * truncation, number parsing and pairing. A save is followed by a later load to check the round
 * trip, and saving must leave unrelated keys alone and fail when the folder is missing. The
 * shipped config file must yield no identity, so one is computed.
 */
#include "core/config_ini.h"

#include <gtest/gtest.h>

#include "core/app_info.h"
#include "core/mobile_code.h"
#include "platform/ini_file.h"
#include "platform/system_info.h"
#include "platform/temp_folder_test_util.h"

namespace {

using platform_test::TempFolder;
using platform_test::WriteBytes;

TEST(ConfigIni, FirstStartWithoutFileComputesTheIdentity) {
  TempFolder temp;
  AppInfo info;
  LoadConfigIni(info, temp.path() / "config.ini");
  const std::string id = GetCpuId();
  // Copies each byte of the CPU id into a wide character, which matches only while the id is
  // ASCII.
  EXPECT_EQ(info.UniqueId, std::wstring(id.begin(), id.end()));
  EXPECT_EQ(info.UniqueId.size(), 16u);
  EXPECT_FALSE(info.DeviceModel.empty());
  EXPECT_EQ(info.DeviceModel.find(L' '), std::wstring::npos);
  EXPECT_EQ(info.DeviceName, L"");
  EXPECT_EQ(info.IpAddress, L"");
  EXPECT_EQ(info.user_name, L"");
  EXPECT_EQ(info.CacheTime, 0);
  EXPECT_FALSE(info.IsSync);
}

TEST(ConfigIni, ReadsEveryKey) {
  // Braced expectations run UniqueId, DeviceModel, DeviceName, IpAddress, user_name, IsSync,
  // CacheTime. DeviceName and IpAddress are kept only as a pair. A 24-character UniqueId keeps its
  // first 19. CacheTime takes a leading signed number ("-12abc" gives -12), saturates at INT64_MAX
  // and is 0 with no digits. Any non-zero IsSync, such as 7, reads as true.
  const struct {
    const char* name;
    std::string file;
    AppInfo expected;
  } cases[] = {
      {"all keys",
       "[EquipmentInfo]\nUniqueId=BFEBFBFF000906EA\nDeviceModel=DebianGNU/Linux12\nDeviceName=desk\n"
       "IpAddress=10.0.0.2\n[config]\nuser_name=agent\nCacheTime=1700000000123\nIsSync=1\n",
       {L"BFEBFBFF000906EA", L"DebianGNU/Linux12", L"desk", L"10.0.0.2", L"agent", true, 1700000000123}},
      {"device name without address is dropped",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\nDeviceName=desk\n",
       {L"X", L"M", L"", L"", L"", false, 0}},
      {"address without device name is dropped",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\nIpAddress=10.0.0.2\n", {L"X", L"M", L"", L"", L"", false, 0}},
      {"a 32-character account name is not cut",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\n[config]\nuser_name=abcdefghijklmnopqrstuvwxyz012345\n",
       {L"X", L"M", L"", L"", L"abcdefghijklmnopqrstuvwxyz012345", false, 0}},
      {"a long UniqueId keeps 19 characters",
       "[EquipmentInfo]\nUniqueId=0123456789ABCDEFGHIJKLMN\nDeviceModel=M\n",
       {L"0123456789ABCDEFGHI", L"M", L"", L"", L"", false, 0}},
      {"the largest CacheTime survives",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\n[config]\nCacheTime=9223372036854775807\n",
       {L"X", L"M", L"", L"", L"", false, INT64_MAX}},
      {"CacheTime takes leading digits",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\n[config]\nCacheTime=-12abc\nIsSync=7\n",
       {L"X", L"M", L"", L"", L"", true, -12}},
      {"CacheTime beyond 64 bits saturates",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\n[config]\nCacheTime=99999999999999999999999\n",
       {L"X", L"M", L"", L"", L"", false, INT64_MAX}},
      {"CacheTime without digits is 0",
       "[EquipmentInfo]\nUniqueId=X\nDeviceModel=M\n[config]\nCacheTime=soon\n", {L"X", L"M", L"", L"", L"", false, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps one case's file from reaching the next.
    TempFolder temp;
    WriteBytes(temp.path() / "config.ini", c.file);
    AppInfo info;
    LoadConfigIni(info, temp.path() / "config.ini");
    EXPECT_EQ(info.UniqueId, c.expected.UniqueId);
    EXPECT_EQ(info.DeviceModel, c.expected.DeviceModel);
    EXPECT_EQ(info.DeviceName, c.expected.DeviceName);
    EXPECT_EQ(info.IpAddress, c.expected.IpAddress);
    EXPECT_EQ(info.user_name, c.expected.user_name);
    EXPECT_EQ(info.IsSync, c.expected.IsSync);
    EXPECT_EQ(info.CacheTime, c.expected.CacheTime);
  }
}

TEST(ConfigIni, SaveCreatesTheFileAndTheNextStartReadsIt) {
  TempFolder temp;
  auto file = temp.path() / "config.ini";
  AppInfo first;
  LoadConfigIni(first, file);
  first.CacheTime = 1700000000123;
  first.IsSync = true;
  // The mobile number is written as LastLoginId in EncodeMobile form, not as given. DeviceName
  // stays empty because the first load left it empty.
  ASSERT_TRUE(SaveConfigIni(first, L"13812345678", file));

  using platform::GetPrivateProfileString;
  EXPECT_EQ(GetPrivateProfileString(L"EquipmentInfo", L"UniqueId", L"?", file), first.UniqueId);
  EXPECT_EQ(GetPrivateProfileString(L"EquipmentInfo", L"DeviceName", L"?", file), L"");
  const std::string code = EncodeMobile(L"13812345678");
  EXPECT_EQ(GetPrivateProfileString(L"config", L"LastLoginId", L"?", file), std::wstring(code.begin(), code.end()));
  EXPECT_EQ(GetPrivateProfileString(L"config", L"CacheTime", L"?", file), L"1700000000123");
  EXPECT_EQ(GetPrivateProfileString(L"config", L"IsSync", L"?", file), L"1");

  AppInfo second;
  // Preset so the check shows that loading replaces an existing UniqueId with the file's value.
  second.UniqueId = L"stale";
  LoadConfigIni(second, file);
  EXPECT_EQ(second.UniqueId, first.UniqueId);
  EXPECT_EQ(second.DeviceModel, first.DeviceModel);
  EXPECT_EQ(second.CacheTime, 1700000000123);
  EXPECT_TRUE(second.IsSync);
}

TEST(ConfigIni, SaveKeepsTheOtherKeys) {
  TempFolder temp;
  auto file = temp.path() / "config.ini";
  // Adds a comment line, other keys in [config] and another section, all of which must survive the
  // save.
  WriteBytes(file, "; shipped\n[config]\ncode=105\nuser_name=old\n[Service]\nservice_host=example.org\n");
  AppInfo info;
  info.UniqueId = L"ID";
  ASSERT_TRUE(SaveConfigIni(info, L"42", file));
  EXPECT_EQ(platform::GetPrivateProfileString(L"config", L"code", L"", file), L"105");
  EXPECT_EQ(platform::GetPrivateProfileString(L"config", L"user_name", L"", file), L"old");
  EXPECT_EQ(platform::GetPrivateProfileString(L"Service", L"service_host", L"", file), L"example.org");
}

TEST(ConfigIni, SaveReportsAFolderThatIsMissing) {
  TempFolder temp;
  AppInfo info;
  // A missing parent folder is not created; the save returns false.
  EXPECT_FALSE(SaveConfigIni(info, L"42", temp.path() / "missing" / "config.ini"));
}

TEST(ConfigIni, ShippedFileGivesNoIdentitySoItIsComputed) {
  // ORV_SOURCE_DIR points at the source tree, so this reads the file actually shipped in
  // resources.
  auto shipped = std::filesystem::path(ORV_SOURCE_DIR) / "resources/themes/default/SysFile/config.ini";
  ASSERT_TRUE(std::filesystem::exists(shipped));
  AppInfo info;
  LoadConfigIni(info, shipped);
  // The shipped file holds no UniqueId, so a 16-character identity is computed as on a first
  // start.
  EXPECT_EQ(info.UniqueId.size(), 16u);
  EXPECT_EQ(info.DeviceName, L"");
  EXPECT_EQ(info.CacheTime, 0);
}

}  // namespace
