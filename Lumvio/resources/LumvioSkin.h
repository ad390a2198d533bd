#pragma once

// Makes the skin bitmaps (":/bitmaps/N.png", drawn at build time) available; code that
// loads one calls this first. Calling it again does nothing.
void LoadLumvioSkin();
