#pragma once
// What the page runtime needs of the engine object. The engine object is
// built later in this layer on top of the page runtime; it fills this table
// at start-up, and tests install fakes. Every entry may be null.
class CBaseSprite;

struct PageHostServices {
    // CEngine::SetRootSprite: makes the element (or none) the page root.
    void (*setRootSprite)(CBaseSprite* root);
};

// Installs the table (copied); null gives the empty table.
void PageHost_SetServices(const PageHostServices* services);
const PageHostServices& PageHost_Services();
// The current application's name (the engine state's), or null.
const char* PageHost_CurrentAppName();
