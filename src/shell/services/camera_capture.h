#pragma once
// One frame from a camera through GStreamer: the source description (a V4L2
// device as "v4l2src device=/dev/videoN", or what the launcher names, such
// as "videotestsrc") is followed by a conversion to RGBA and an appsink; the
// first frame is pulled and the pipeline stopped. Blocking: the camera
// service runs it on a thread of its own.
#include <cstdint>
#include <string>

struct Bitmap;

// The first V4L2 capture device ("/dev/video0" ... "/dev/video63"), or empty.
std::string CameraCapture_FindDevice();
// A new 32-bit bitmap of one frame, or null with the reason in error. Waits
// at most timeoutMs for the frame.
Bitmap* CameraCapture_Grab(const std::string& source, int64_t timeoutMs, std::string* error);
