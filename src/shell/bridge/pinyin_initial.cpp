/*
 * Units 0x4E00 to 0x9FA5 read their letter from the included table; any other unit answers its low
 * byte, so 0x0041 gives 'A'.
 */
#include "shell/bridge/objc_device.h"

namespace {

const char kInitials[] =
#include "shell/bridge/pinyin_table.inc"
    ;

constexpr uint16_t kFirst = 0x4E00;
constexpr uint16_t kLast = 0x9FA5;
static_assert(sizeof kInitials == kLast - kFirst + 2, "one letter per unit and a terminator");

}  // namespace

char objC_GetPinyinInitial(uint16_t unit) {
    if (unit >= kFirst && unit <= kLast) return kInitials[unit - kFirst];
    return static_cast<char>(static_cast<int8_t>(unit & 0xFF));
}
