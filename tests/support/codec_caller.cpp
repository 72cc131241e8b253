/*
 * Wraps one component instance made by class name and calls its methods by name. Each call looks
 * up the method's id, packs the argument variants into a parameter block and invokes it, answering
 * an empty variant when the name is not found. The path, object and pixmap helpers only build
 * argument lists for Call.
 */
#include "support/codec_caller.h"

namespace testsupport {

CodecCaller::CodecCaller(const char16_t* className) {
    Component_CreateObject(className, nullptr, &instance_);
}

// The arguments are taken by value so that their storage backs the parameter block for the whole
// invoke. Component_Invoke's own answer is not checked, so the caller sees only what the invoke
// left in answer.
_tagVARIANT CodecCaller::Call(const char16_t* method, std::vector<_tagVARIANT> arguments) {
    _tagVARIANT answer{};
    int64_t id = -1;
    if (!Component_GetIDsOfNames(instance_, method, 1, &id)) return answer;
    _tagDISPPARAMS params{static_cast<int64_t>(arguments.size()), arguments.data()};
    Component_Invoke(instance_, id, &params, &answer);
    return answer;
}

_tagVARIANT CodecCaller::CallWithPath(const char16_t* method, const char16_t* path) {
    _tagVARIANT argument;
    Variant_SetWStr(&argument, path);
    return Call(method, {argument});
}

_tagVARIANT CodecCaller::CallWithObject(const char16_t* method, void* object) {
    _tagVARIANT argument;
    Variant_SetObject(&argument, object);
    return Call(method, {argument});
}

_tagVARIANT CodecCaller::MakePixmap(void* image, Bitmap** bitmap, int64_t* frameInfo,
                                    int32_t width, int32_t height, int32_t fit, int64_t count) {
    std::vector<_tagVARIANT> arguments(6);
    Variant_SetObject(&arguments[0], image);
    Variant_SetObject(&arguments[1], bitmap);
    Variant_SetObject(&arguments[2], frameInfo);
    Variant_SetInt(&arguments[3], width);
    Variant_SetInt(&arguments[4], height);
    Variant_SetInt(&arguments[5], fit);
    // All six are filled first and then cut to count. For example, count 3 passes only image,
    // bitmap and frameInfo, so a test can call with fewer arguments than the method takes.
    arguments.resize(static_cast<size_t>(count));
    return Call(u"make_pixmap", arguments);
}

}  // namespace testsupport
