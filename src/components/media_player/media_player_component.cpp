/*
 * Serves the "mediaplayer" methods by turning each page call into a call on the process's one
 * CDemoPlayer. Every handler gets the player through Object, which hands the instance handle and
 * the MakePlayer factory to FeatureHandle_Object. It reads the arguments by position, calls one
 * _CMediaPlayer operation and stores the answer in the result variant. The row order of kTable and
 * kSignatures pairs each method name with its handler and its argument pattern, so the two arrays
 * must stay in step.
 */
#include "components/common/feature_component.h"
#include "components/media_player/media_player.h"

namespace {

// The factory FeatureHandle_Object is given; it returns the shared instance rather than a new
// object for each page.
CDemoPlayer* MakePlayer() {
    return CDemoPlayer::GetInstance();
}

_CMediaPlayer* Object(void* handle) {
    return FeatureHandle_Object<CDemoPlayer>(handle, MakePlayer);
}

// The caller may pass no result variant; in that case the answer is dropped.
void SetLong(_tagVARIANT* result, int64_t value) {
    if (result) Variant_SetLong(result, value);
}

// Parameters are read by index, starting at 0 for the first argument.
int64_t Long(const _tagDISPPARAMS* p, int64_t index) {
    return Params_GetLong(p, index);
}

// Writes a long into a parameter the caller left for it, when there is one.
void WriteBack(_tagDISPPARAMS* p, int64_t index, int64_t value) {
    if (_tagVARIANT* v = Params_At(p, index)) Variant_SetLong(v, value);
}

using RectCall = int64_t (_CMediaPlayer::*)(int64_t, int64_t, int64_t, int64_t);
// One handler serves every operation that takes four longs; the member pointer chosen in kTable
// picks Create or MoveWindow.
template <RectCall Call>
int Rect(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    // When no player comes back, the result is left unset, but the handler still answers 1.
    if (_CMediaPlayer* player = Object(handle))
        SetLong(result, (player->*Call)(Long(p, 0), Long(p, 1), Long(p, 2), Long(p, 3)));
    return 1;
}

using PlainCall = int64_t (_CMediaPlayer::*)();
// Serves every operation with no arguments whose long answer goes straight to the page.
template <PlainCall Call>
int Plain(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) SetLong(result, (player->*Call)());
    return 1;
}

// Methods whose object operation has no effect here: the method's own answer.
template <int64_t Answer>
int Fixed(void* handle, _tagDISPPARAMS*, _tagVARIANT* result) {
    // Object is still called, so the answer is written only when the handle yields a player.
    if (Object(handle)) SetLong(result, Answer);
    return 1;
}

int Open(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle))
        SetLong(result, player->Open(Params_GetWStr(p, 0), Long(p, 1), Long(p, 2), Long(p, 3)));
    return 1;
}

// The seconds argument passes through unchanged; the player's answer becomes the result.
int Seek(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) SetLong(result, player->Seek(Long(p, 0)));
    return 1;
}

int Snap(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        // Whatever Snap returns is ignored; the page always gets 1.
        player->Snap(Params_GetWStr(p, 0));
        SetLong(result, 1);
    }
    return 1;
}

int Pause(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) SetLong(result, player->Pause(Long(p, 0)));
    return 1;
}

int SetVolume(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        // SetVolume returns nothing, so the answer 1 is fixed here.
        player->SetVolume(Long(p, 0));
        SetLong(result, 1);
    }
    return 1;
}

int FullScreen(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        // Only the low half of the flag counts, and only when it was given.
        if (Feature_ArgCount(p) >= 1) player->FullScreen(static_cast<int32_t>(Long(p, 0)));
        SetLong(result, 1);
    }
    return 1;
}

int SetAutoRotateScreen(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        player->SetAutoRotateScreen(Long(p, 0));
        SetLong(result, 1);
    }
    return 1;
}

// Splits one code into two answers: the bits above the low 16 go to the first argument and the low
// 16 bits become the result. For example, 0x00020004 writes 2 back and answers 4.
int GetStatus(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        const int64_t code = player->GetStatus();
        WriteBack(p, 0, code >> 16);
        SetLong(result, code & 0xFFFF);
    }
    return 1;
}

int Show(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) SetLong(result, player->Show(Long(p, 0)));
    return 1;
}

int GetPlayerInfo(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        int64_t count = 0;
        // The player writes its answer into count and returns the filter text. The text is copied
        // into the first argument only if the caller left one there.
        const char* filter = player->GetPlayerInfo(&count);
        if (_tagVARIANT* v = Params_At(p, 0)) Variant_SetUtf8(v, filter);
        SetLong(result, count);
    }
    return 1;
}

int DrawPicture(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        const _tagVARIANT* picture = Params_At(p, 0);
        // The picture is handed to the player only when it is a byte variant; otherwise the player
        // gets null and a size of 0.
        const bool bytes = picture && picture->type == kVarBytes;
        int64_t place[4] = {};
        const int64_t answer =
            player->DrawPicture(bytes ? picture->byref : nullptr, bytes ? picture->length : 0,
                                &place[0], &place[1], &place[2], &place[3]);
        // The four places go back into arguments 1 to 4, after the picture. For example, place[0]
        // lands in argument 1.
        for (int64_t i = 0; i < 4; ++i) WriteBack(p, i + 1, place[i]);
        SetLong(result, answer);
    }
    return 1;
}

int SetResizeFormat(void* handle, _tagDISPPARAMS* p, _tagVARIANT* result) {
    if (_CMediaPlayer* player = Object(handle)) {
        player->SetResizeFormat(Long(p, 0));
        SetLong(result, 1);
    }
    return 1;
}

// Each row's position must match the row at the same index in kSignatures. The final null row ends
// the table.
const ComponentMethod kTable[] = {
    {u"Create", Rect<&_CMediaPlayer::Create>, nullptr},
    {u"Release", Plain<&_CMediaPlayer::Release>, nullptr},
    {u"MoveWindow", Rect<&_CMediaPlayer::MoveWindow>, nullptr},
    {u"Open", Open, nullptr},
    {u"Play", Plain<&_CMediaPlayer::Play>, nullptr},
    {u"Seek", Seek, nullptr},
    {u"Snap", Snap, nullptr},
    {u"Pause", Pause, nullptr},
    {u"Stop", Plain<&_CMediaPlayer::Stop>, nullptr},
    {u"GetVolume", Plain<&_CMediaPlayer::GetVolume>, nullptr},
    {u"SetVolume", SetVolume, nullptr},
    {u"GetCurTime", Plain<&_CMediaPlayer::GetCurTime>, nullptr},
    {u"GetTotalTime", Plain<&_CMediaPlayer::GetTotalTime>, nullptr},
    {u"GetBufferPercent", Plain<&_CMediaPlayer::GetBufferPercent>, nullptr},
    {u"FullScreen", FullScreen, nullptr},
    {u"SetAutoRotateScreen", SetAutoRotateScreen, nullptr},
    {u"GetStatus", GetStatus, nullptr},
    {u"Show", Show, nullptr},
    {u"GetPlayerInfo", GetPlayerInfo, nullptr},
    {u"DrawPicture", DrawPicture, nullptr},
    {u"UpdateSurface", Fixed<1>, nullptr},
    {u"GetPlayerState2", Fixed<0>, nullptr},
    {u"BeginShow", Fixed<0>, nullptr},
    {u"GetRawPicture", Fixed<0>, nullptr},
    {u"EndShow", Fixed<0>, nullptr},
    {u"ShowAirplay", Plain<&_CMediaPlayer::ShowAirplay>, nullptr},
    {u"SetResizeFormat", SetResizeFormat, nullptr},
    {nullptr, nullptr, nullptr},
};
// Each comment names the kTable row at the same position; adding a method needs a row here at the
// same index.
const FeatureSignature kSignatures[] = {
    {"1111", 4},            // Create
    {"", 0},                // Release
    {"1111", 4},            // MoveWindow
    {"5111", 1},            // Open
    {"", 0},                // Play
    {"1", 1},               // Seek
    {"5", 1},               // Snap
    {"1", 0},               // Pause
    {"", 0},                // Stop
    {"", 0},                // GetVolume
    {"1", 0},               // SetVolume
    {"", 0},                // GetCurTime
    {"", 0},                // GetTotalTime
    {"", 0},                // GetBufferPercent
    {"1", 0},               // FullScreen
    {"1", 0},               // SetAutoRotateScreen
    {"1", 0, "o"},          // GetStatus
    {"1", 1},               // Show
    {"7", 0, "o"},          // GetPlayerInfo
    {"41111", 5, "boooo"},  // DrawPicture
    {"", 0},                // UpdateSurface
    {"1", 1},               // GetPlayerState2
    {"", 0},                // BeginShow
    {"4", 1, "b"},          // GetRawPicture
    {"", 0},                // EndShow
    {"", 0},                // ShowAirplay
    {"1", 0},               // SetResizeFormat
};
// The method list combines both arrays, and registration takes it as a template argument.
const FeatureMethods kMethods = Feature_Methods(kTable, kSignatures);

}  // namespace

// "mediaplayer" is the class name and "MediaPlayer" the display name. FeatureHandle_Create and
// FeatureHandle_Release manage each instance's handle.
int RegisterMediaPlayerComponent() {
    return Feature_Register<kMethods>(u"mediaplayer", FeatureHandle_Create, FeatureHandle_Release,
                                      u"MediaPlayer", u"1.0.0");
}
