#pragma once
// Opens the EGL and OpenGL ES 1.x libraries before the first GL call; false,
// said once with the reason, when they cannot be loaded (GL drawing is then
// not available; the software device needs neither).
bool GlLibrary_Load();
