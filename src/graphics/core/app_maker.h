#pragma once
// The application on whose behalf elements are made now: the one of the page
// whose code runs, or of the page being built, else the current one
// (app_ledger.h). A page may make another application current; what it makes
// stays its own application's.
#include <cstdint>

constexpr int32_t kAppNoMaker = -2;

int32_t AppLedger_Maker();
// Names the maker (kAppNoMaker: none); answers the one it replaces, for the
// caller to put back.
int32_t AppLedger_SetMaker(int32_t app);
