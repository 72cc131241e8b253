/*
 * Swaps the process-wide text bridge for one whose font entries come from the shell's font code,
 * and puts the saved table back on destruction.
 */
#include "support/test_fonts.h"

#include "shell/bridge/objc_font.h"

namespace testsupport {

std::string TestFontPath() { return std::string(ENGINE_TEST_DATA_DIR) + "/support/fonts/DejaVuSans.ttf"; }

ScopedTestFonts::ScopedTestFonts() : ScopedTestFonts(std::vector<std::string>{TestFontPath()}) {}

ScopedTestFonts::ScopedTestFonts(const std::vector<std::string>& files) : previous_(ObjC()) {
    ObjCFont_UseFontFiles(files);
    // Starts from the current table, so entries other than fonts stay as they were.
    ObjCBridge table = ObjC();
    ObjCFont_FillBridge(table);
    ObjC_Install(table);
}

ScopedTestFonts::~ScopedTestFonts() {
    ObjC_Install(previous_);
    ObjCFont_UseFontFiles({});
}

}  // namespace testsupport
