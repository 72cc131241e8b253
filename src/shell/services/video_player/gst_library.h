#pragma once
// Opens the GStreamer libraries before the movie player or the camera first
// calls them; false, said once with the reason, when they cannot be loaded
// (that feature then fails as it does when GStreamer cannot start).
bool GstLibrary_Load(const char* feature);
