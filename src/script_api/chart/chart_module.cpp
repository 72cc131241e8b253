// The chart module: the data of the bar-and-line chart and of the
// scrolling bar chart.
#include "engine/script/lua_port.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/binding/binding_modules.h"
#include "sprites_ext/bar_line_chart/chart_entry.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

namespace {

CSpriteChart1* ArgChart1(lua_State* L) {
    return Binding_As<CSpriteChart1>(Arg_Element(L, 1), "CSpriteChart1");
}

CSpriteChart1b* ArgChart1b(lua_State* L) {
    return Binding_As<CSpriteChart1b>(Arg_Element(L, 1), "CSpriteChart1b");
}

int PushInteger(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

// ---- Bar-and-line chart ----

// chart, list: 0 values, 1 y labels, 2 x labels
int Chart1ClearData(lua_State* L) {
    CSpriteChart1* chart = ArgChart1(L);
    int64_t list = Arg_Integer(L, 2);
    if (chart) chart->ClearData(list);
    return 0;
}

// chart, list, value or nil [, label]: the third argument must be there.
int Chart1AddData(lua_State* L) {
    CSpriteChart1* chart = ArgChart1(L);
    int64_t list = Arg_Integer(L, 2);
    double value = kChartNoValue;
    if (!lua_isnil(L, 3)) value = Arg_Number(L, 3);  // none: the argument error
    const char* label = Arg_Given(L, 4) && !lua_isnil(L, 4) ? Arg_Text(L, 4) : nullptr;
    // An entry the chart has no memory for, or one whose label it could not
    // copy, is the memory error, the chart as it was. Another list, or a
    // full one, takes nothing without a word.
    if (chart && chart->AddData(list, value, label) < 0) return LuaPort_MemoryError(L);
    return 0;
}

int Chart1Animate(lua_State* L) {
    CSpriteChart1* chart = ArgChart1(L);
    int64_t ms = Arg_Integer(L, 2);
    if (chart) chart->SetProperty_AnimateDelay(ms, 1);
    return 0;
}

int Chart1Adjust(lua_State* L) {
    if (CSpriteChart1* chart = ArgChart1(L)) chart->Invalidate(nullptr);
    return 0;
}

// ---- Scrolling bar chart ----

int Chart1bClearData(lua_State* L) {
    if (CSpriteChart1b* chart = ArgChart1b(L)) chart->ClearData();
    return 0;
}

// A value the chart has no memory for is the memory error, the chart as it
// was; a full chart takes nothing without a word.
int Chart1bAddData(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t value = Arg_Integer(L, 2);
    if (chart && chart->AddData(value) < 0) return LuaPort_MemoryError(L);
    return 0;
}

int Chart1bGetDataCount(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    return PushInteger(L, chart ? chart->GetDataCount() : 0);
}

int Chart1bGetData(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t index = Arg_Integer(L, 2);
    return PushInteger(L, chart ? chart->GetData(index) : 0);
}

// chart, value, index
int Chart1bInsertData(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t value = Arg_Integer(L, 2);
    int64_t index = Arg_Integer(L, 3);
    if (chart && chart->InsertData(value, index) < 0) return LuaPort_MemoryError(L);
    return 0;
}

int Chart1bRemoveData(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t index = Arg_Integer(L, 2);
    if (chart) chart->RemoveData(index);
    return 0;
}

int Chart1bTrimData(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t first = Arg_Integer(L, 2);
    int64_t last = Arg_Integer(L, 3);
    return PushInteger(L, chart ? chart->TrimData(first, last) : 0);
}

int Chart1bSetCurPos(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t index = Arg_Integer(L, 2);
    return PushInteger(L, chart ? chart->SetCurPos(index) : 0);
}

int Chart1bGetClampPos(lua_State* L) {
    CSpriteChart1b* chart = ArgChart1b(L);
    int64_t left = 0, right = 0;
    if (chart) chart->GetClampPos(&left, &right);
    lua_pushinteger(L, static_cast<lua_Integer>(left));
    lua_pushinteger(L, static_cast<lua_Integer>(right));
    return 2;
}

const ScriptFunction kFunctions[] = {
    {"SpriteChart1_ClearData", Chart1ClearData},
    {"SpriteChart1_AddData", Chart1AddData},
    {"SpriteChart1_Animate", Chart1Animate},
    {"SpriteChart1_Adjust", Chart1Adjust},
    {"SpriteChart1b_ClearData", Chart1bClearData},
    {"SpriteChart1b_AddData", Chart1bAddData},
    {"SpriteChart1b_GetDataCount", Chart1bGetDataCount},
    {"SpriteChart1b_GetData", Chart1bGetData},
    {"SpriteChart1b_InsertData", Chart1bInsertData},
    {"SpriteChart1b_RemoveData", Chart1bRemoveData},
    {"SpriteChart1b_TrimData", Chart1bTrimData},
    {"SpriteChart1b_SetCurPos", Chart1bSetCurPos},
    {"SpriteChart1b_GetClampPos", Chart1bGetClampPos},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kChartModule = {"chart", Open, nullptr, nullptr};
