#pragma once
// Start-up of the element layer: installs the element operations the canvas
// draws through and the page scale the font sizes follow. The engine calls
// Sprites_Init once before the first page; Sprites_Exit takes both back.
int Sprites_Init();
void Sprites_Exit();
