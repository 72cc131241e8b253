#pragma once
// The camera and photo-album stand-in. Linux has no camera or photo picker
// here: opening either answers a cancel (two empty texts, 0, the encoding)
// through the main-thread queue. Saving a picture into the album copies an
// image file (PNG, JPEG or GIF by its signature) from the application root
// into the folder "Album" of the home folder.
#include <string>

// "<home>/Album".
std::string CameraEngine_AlbumFolder();
