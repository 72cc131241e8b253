// The fixed answers of the network and device functions on this platform,
// through the headless shell's bridge, and the few that depend on what the
// device reports.
#include "platform/port/port_network.h"
#include "script_api/system/shell_library_fixture.h"
#include "support/event_recorder.h"

namespace {

using librarytest::ShellLibraryTest;

// Each row of the check table holds a label, a call and the table of values the call should
// return. An empty table means the call returns nothing, and {nil, n = 1} is the table.pack form
// of exactly one nil. Run answering "" means every row and expect passed.
TEST_F(ShellLibraryTest, FixedNetworkAndDeviceAnswers) {
    CScript* page = NewHost();
    // The rows pin these answers. The count helper counts every key, so a result keyed from 0 like
    // WLanGetAvailable's would be counted too. Sqlite3ReadTable answers an empty table for 0 rows
    // and for 2^40 rows alike. ConfigMachine echoes its second argument, and GetConfigMachine
    // answers -1 only for 3. Volume is clamped into 0..100, so 150 reads back 100 and -3 reads
    // back 0. The clipboard text comes back unchanged with its %s and non-ASCII character.
    EXPECT_EQ(Run(page, R"(
        local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
        check{
          {"NetworkStart without pipe", function() return NetworkStart(0, "a", "b", "c") end, {}},
          {"NetworkStop without pipe", function() return NetworkStop() end, {}},
          {"QueryAutoPassword without pipe", function() return QueryAutoPassword("u") end, {}},
          {"SetCMCCAccount", function() return SetCMCCAccount("u", "p", 1) end, {}},
          {"GetNetworkStatus", function() return GetNetworkStatus() end, {true}},
          {"WLanSetWifiEnable 1", function() return WLanSetWifiEnable(1) end, {true}},
          {"WLanSetWifiEnable 0", function() return WLanSetWifiEnable(0) end, {false}},
          {"WLanIsSwitchOn", function() return WLanIsSwitchOn() end, {true}},
          {"WLanGetAvailable", function() return WLanGetAvailable() end,
            {{[0] = {ssid = "CMCC", security = 0, pwd = 0, apn = "CMCC", strength = 4}}}},
          {"WLanGetInUse", function() return WLanGetInUse() end,
            {{ssid = "CMCC", security = 0, apn = "CMCC", strength = 4}}},
          {"WLanIsPortal", function() return WLanIsPortal("x") end, {0}},
          {"WLanSetUrl", function() return WLanSetUrl("http://a/", "http://probe/") end, {}},
          {"GetCurrentAPNType", function() return GetCurrentAPNType() end, {255}},
          {"GetAirplaneMode", function() return GetAirplaneMode() end, {0}},
          {"ShowNetSetting", function() return ShowNetSetting() end, {}},
          {"ShowDataConnectionSwitchSetting", function() return ShowDataConnectionSwitchSetting() end, {}},
          {"GetDataConnectionSwitchState", function() return GetDataConnectionSwitchState() end, {1}},
          {"GetCurNetworkType", function() return GetCurNetworkType() end, {0}},
          {"GetLocalHostIP", function() return GetLocalHostIP() end, {""}},
          {"StartFlux", function() return StartFlux() end, {}},
          {"GetRxFlux", function() return GetRxFlux() end, {0}},
          {"GetTxFlux", function() return GetTxFlux() end, {0}},
          {"OpenSettingForType", function() return OpenSettingForType("wifi") end, {}},
          {"GetSignalStrength", function() return GetSignalStrength() end, {0}},
          {"GetGSMCellId", function() return GetGSMCellId() end, {0}},
          {"GetMacAddress", function() return GetMacAddress() end, {nil, n = 1}},
          {"GetContacts", function() return GetContacts() end, {nil, n = 1}},
          {"GetSearchContacts", function() return GetSearchContacts("a") end, {}},
          {"AddContact", function() return AddContact("a", "1") end, {}},
          {"SendMMS", function() return SendMMS("a", "b", "c", "d", "e") end, {}},
          {"SetNotification", function() return SetNotification(1, "t") end, {}},
          {"AppendAppointment empty link", function() return AppendAppointment("5", "id", "body", "") end, {false}},
          {"AppendAppointment long id", function() return AppendAppointment("5", string.rep("i", 32), "b", "l") end, {false}},
          {"DeleteAppointment empty", function() return DeleteAppointment("") end, {false}},
          {"ConfigMachine 0", function() return ConfigMachine(0, 50) end, {50}},
          {"ConfigMachine 9", function() return ConfigMachine(9, 7) end, {7}},
          {"GetConfigMachine 0", function() return GetConfigMachine(0) end, {nil, n = 1}},
          {"GetConfigMachine 3", function() return GetConfigMachine(3) end, {-1}},
          {"GetConfigMachine 4", function() return GetConfigMachine(4) end, {nil, n = 1}},
          {"GetConfigMachine 9", function() return GetConfigMachine(9) end, {nil, n = 1}},
          {"GetBluetoothState", function() return GetBluetoothState() end, {-1}},
          {"SetBluetoothState", function() return SetBluetoothState(1) end, {}},
          {"GetLanguage", function() return GetLanguage() end, {""}},
          {"GetInputMethod", function() return GetInputMethod() end, {""}},
          {"SetLanguage", function() return SetLanguage("en") end, {0}},
          {"SetInputMethod", function() return SetInputMethod("x") end, {0}},
          {"GetHeadsetStatus", function() return GetHeadsetStatus() end, {0}},
          {"MakeRecord", function() return MakeRecord("MODULE:\\rec.amr") end, {true}},
          {"StopRecorder", function() return StopRecorder() end, {}},
          {"GetPhoneNumber", function() return GetPhoneNumber() end, {nil, n = 1}},
          {"GetSimOperator", function() return GetSimOperator() end, {nil, n = 1}},
          {"GetSpamCondition", function() return GetSpamCondition("x") end, {nil, n = 1}},
          {"GetSpamState", function() return GetSpamState() end, {false}},
          {"GetSpamNotifyStyle", function() return GetSpamNotifyStyle("x") end, {false}},
          {"GetListenPhoneNumber", function() return GetListenPhoneNumber() end, {nil, n = 1}},
          {"GetListenPhoneText", function() return GetListenPhoneText() end, {nil, n = 1}},
          {"GetSMSRecorderName", function() return GetSMSRecorderName() end, {nil, n = 1}},
          {"GetSMSRecorderStartUp", function() return GetSMSRecorderStartUp() end, {false}},
          {"Sqlite3ReadTable rows 0", function() return count(Sqlite3ReadTable(0, 1, 0, 3)) end, {0}},
          {"Sqlite3ReadTable huge", function() return count(Sqlite3ReadTable(0, 1, 2^40, 3)) end, {0}},
          {"ELogLevel", function() return ELogLevel_Debug, ELogLevel_Error, ELogLevel_Performance end, {1, 8, 256}},
          {"constants", function() return NETWORK_ERROR, DIALNET_KEEPCONNECTED, NETERR_TRANS_DATACONNECTED end, {-1, 6, 6}},
        }
        SetSysVolume(150)
        expect("volume clamped", GetSysVolume(), 100)
        SetSysVolume(-3)
        expect("volume clamped low", GetSysVolume(), 0)
        SetClipBoardData("clip %s 文")
        expect("clipboard", GetClipBoardData(), "clip %s 文")
    )"),
              "");
}

// NetworkStop with mode 1 returns no value, as the plain NetworkStop row in the first test does,
// but also posts one kEventWlan event.
TEST_F(ShellLibraryTest, NetworkStopModeOnePostsTheStopEvent) {
    // The recorder is made before the page runs, so it captures whatever the script posts.
    testsupport::EventRecorder events;
    CScript* page = NewHost();
    // select('#', ...) counts returned values, so 0 rules out a single nil return as well as any
    // other value.
    EXPECT_EQ(Run(page, "expect('no value', select('#', NetworkStop(1)), 0)"), "");
    // The count must be exactly 1, so a duplicate post fails the test as much as a missing one.
    ASSERT_EQ(events.of(kEventWlan).size(), 1u);
}

// GetTelephonyxG maps the code the bridge reports to a generation name. Traced cases: "13" gives
// 4G, "3" and "15" give 3G, "1" and "11" give 2G. "0", "16", "" and "x" give an empty string.
TEST_F(ShellLibraryTest, TelephonyGenerationFromTheNetworkCode) {
    // It is static so the captureless lambdas below can read it. The loop then changes what the
    // installed bridge reports without installing it again.
    static const char* code = "";
    // The bridge starts from what ObjC() returns, and only the two members set below are replaced
    // before ObjC_Install.
    ObjCBridge bridge = ObjC();
    bridge.GetNetworkCode = [] { return code; };
    bridge.GetNetworkProvider = [] { return ""; };
    ObjC_Install(bridge);
    CScript* page = NewHost();
    const std::pair<const char*, const char*> cases[] = {
        {"13", "4G"}, {"3", "3G"}, {"1", "2G"}, {"11", "2G"}, {"15", "3G"},
        {"0", ""},    {"16", ""},  {"", ""},    {"x", ""},
    };
    for (const auto& c : cases) {
        code = c.first;
        // Streaming the code into the failure message names the case that failed.
        EXPECT_EQ(Eval(page, "GetTelephonyxG()"), c.second) << c.first;
    }
    // This is checked after the loop, with the provider answering "" and the last code still "x".
    EXPECT_EQ(Eval(page, "tostring(NeedCallCharge())"), "true");
}

}  // namespace
