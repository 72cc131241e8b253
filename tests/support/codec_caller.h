#pragma once
// Calls an image codec component's methods by name, the way the image
// loader does. The component system must be initialised and the codec
// registered first.
#include <cstdint>
#include <vector>

#include "platform/component/component.h"

struct Bitmap;

namespace testsupport {

class CodecCaller {
public:
    // Creates an instance of the class (no nickname).
    explicit CodecCaller(const char16_t* className);
    CToy* instance() const { return instance_; }

    // The method's answer (type 0 when the method is unknown).
    _tagVARIANT Call(const char16_t* method, std::vector<_tagVARIANT> arguments);
    _tagVARIANT CallWithPath(const char16_t* method, const char16_t* path);
    _tagVARIANT CallWithObject(const char16_t* method, void* object);
    // "make_pixmap" with the first `count` of {image, &bitmap, &frameInfo,
    // width, height, fit}, the last three as type 2.
    _tagVARIANT MakePixmap(void* image, Bitmap** bitmap, int64_t* frameInfo, int32_t width = 0,
                           int32_t height = 0, int32_t fit = 0, int64_t count = 6);

private:
    CToy* instance_ = nullptr;
};

}  // namespace testsupport
