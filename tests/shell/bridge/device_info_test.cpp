// Device facts from Linux inputs: the model table, the platform text, pseudo
// device ids, storage from statvfs and the battery from the power supplies.
#include <gtest/gtest.h>

#include <string>

#include "platform/port/sys_info.h"
#include "shell/bridge/device_model.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_json.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

// DeviceModel_WithoutBlanks maps a hardware id to a model name. "x86_64" gives the simulator name,
// and an unknown id such as "aarch64" or an empty id gives "".
TEST(DeviceInfo, ModelTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone7,1", "iphone6Plus"}, {"x86_64", "iPhoneSimulator"},
        {"iPad2,4", "iPad2(WiFi+NewChip)"}, {"iPad2,7", "ipadmini(GSM+CDMA)"},
        {"aarch64", ""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceModel_WithoutBlanks(c.first), c.second) << c.first;
    // WithBlanks gives the same name with a space: "iphone6Plus" becomes "iphone 6Plus".
    EXPECT_EQ(DeviceModel_WithBlanks("iPhone7,1"), "iphone 6Plus");
}

TEST(DeviceInfo, PlatformTextFromUname) {
    testsupport::ShellHome home;
    home.view().setCanvas(640, 1096, 40, false);
    WChar text[kPlatformStringBytes];
    ASSERT_EQ(Sys_GetPlatformString(text), 1);
    std::string model = DeviceModel_WithoutBlanks(DeviceModel_HardwareId());
    // The platform text is the model name, or "(null)" when the table has none, then "_" and the
    // canvas width x height, then the platform version. For example, an unknown model on a
    // 640x1096 canvas starts "(null)_640x1096".
    std::string expected = (model.empty() ? "(null)" : model) + "_640x1096" +
                           DeviceModel_PlatformVersion();
    // The text is cut to one less than the buffer, which leaves room for the terminator.
    EXPECT_EQ(testsupport::Narrow(text), expected.substr(0, kPlatformStringBytes - 1));
    // rfind from position 0 returning 0 is a starts-with test.
    EXPECT_EQ(std::string(Sys_GetPlatformVersion()).rfind("_iPhone_", 0), 0u);
}

TEST(DeviceInfo, PseudoIdsFromTheHardwareAddress) {
    std::string imsi, imei;
    // With no hardware address the ids are fixed. The imsi is "460" + "00" + "01248", and the imei
    // is "0124180000".
    DeviceModel_MakeIds("", "460", "00", &imsi, &imei);
    EXPECT_EQ(imsi, "4600001248");
    EXPECT_EQ(imei, "0124180000");
    DeviceModel_MakeIds("02:42:AC:11:00:02", "460", "00", &imsi, &imei);
    // With an address the imsi has 15 characters: "46000", then six characters drawn from the
    // address, then "1248". The imei carries the same six characters between "01241800" and "0".
    ASSERT_EQ(imsi.size(), 15u);
    EXPECT_EQ(imsi.substr(0, 5), "46000");
    EXPECT_EQ(imsi.substr(11), "1248");
    EXPECT_EQ(imei, "01241800" + imsi.substr(5, 6) + "0");
    std::string again;
    // The same address gives the same imsi, and a null imei pointer is accepted.
    DeviceModel_MakeIds("02:42:AC:11:00:02", "460", "00", &again, nullptr);
    EXPECT_EQ(again, imsi);  // stable
    std::string mac = DeviceModel_MacText();
    // The machine may have no address; when one exists, its text is six two-digit groups with
    // colons, 17 characters.
    if (!mac.empty()) {
        EXPECT_EQ(mac.size(), 17u);
    }
    testsupport::ShellHome home;  // installing the bridge sets the ids
    WChar out[32];
    // After ShellHome installs the bridge, query 5 answers 15 characters and query 6 answers
    // "UNICOM".
    Sys_GetInfo(5, out, 32);
    EXPECT_EQ(testsupport::Narrow(out).size(), 15u);
    Sys_GetInfo(6, out, 32);
    EXPECT_EQ(testsupport::Narrow(out), "UNICOM");
}

TEST(DeviceInfo, StorageAnswersFreeOrTotalMebibytes) {
    testsupport::ShellHome home;
    ShellJsonValue freeAnswer, totalAnswer;
    // The answers are JSON with status 111 and the size in mebibytes under "message". Argument [0]
    // asks for free space and [1] for total.
    ASSERT_TRUE(ShellJson_Parse(objC_getStorageSize("[0]"), &freeAnswer));
    ASSERT_TRUE(ShellJson_Parse(objC_getStorageSize("[1]"), &totalAnswer));
    EXPECT_EQ(freeAnswer.Number("status"), 111);
    EXPECT_EQ(totalAnswer.Number("status"), 111);
    EXPECT_GT(totalAnswer.Number("message"), 0);
    // Free space must be at least 200 MiB below the total.
    EXPECT_LT(freeAnswer.Number("message"), totalAnswer.Number("message") - 199);
    ShellJsonValue shortAnswer;
    // An argument that is not an array is answered with the total.
    ASSERT_TRUE(ShellJson_Parse(objC_getStorageSize("0"), &shortAnswer));
    EXPECT_EQ(shortAnswer.Number("message"), totalAnswer.Number("message"));
}

TEST(DeviceInfo, BatteryFromPowerSupplies) {
    testsupport::ShellHome home;
    int64_t battery[2] = {-1, -1};
    // The two values are a charging flag and a percentage. Without a power-supply folder they read
    // 0 and 100.
    Sys_GetInfo(2, battery, 2);
    EXPECT_EQ(battery[0], 0);  // no battery: full and not charging
    EXPECT_EQ(battery[1], 100);
    home.write("power/AC/type", "Mains\n");
    home.write("power/BAT0/type", "Battery\n");
    home.write("power/BAT0/capacity", "57\n");
    home.write("power/BAT0/status", "Charging\n");
    // Once pointed at the folder, the Battery-type entry gives the values: "Charging" at 57 reads
    // 1 and 57.
    Host_SetPowerSupplyFolder(home.file("power"));
    Sys_GetInfo(2, battery, 2);
    EXPECT_EQ(battery[0], 1);
    EXPECT_EQ(battery[1], 57);
    // A capacity of -1 reads as 0, and "Discharging" reads as not charging.
    home.write("power/BAT0/capacity", "-1\n");
    home.write("power/BAT0/status", "Discharging\n");
    Sys_GetInfo(2, battery, 2);
    EXPECT_EQ(battery[0], 0);
    EXPECT_EQ(battery[1], 0);
}
