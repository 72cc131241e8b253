#pragma once
// Device services that answer later: the file search, the camera and photo
// album, the contact picker, native text input, location fixes and sensors.
// Each kind has one current request; starting a new one replaces (and frees)
// the old. The shell calls the result functions below on the main thread;
// they convert its UTF-8 into UTF-16 records and call the current request's
// callback. A result that arrives while no request of its kind is current
// does nothing. Callbacks may free or replace their own request.
#include <cstdint>

#include "platform/text/wstr.h"

// ---- File search ----

struct FileSearchRequest;
// One file found: its real path, size, the number of files the search will
// report, how far it is (percent) and whether this is its last answer. The
// last answer of a search that ends early or finds nothing has an empty path.
struct FileSearchHit {
    WChar* path;
    int64_t size;
    int64_t total;
    int64_t percent;
    int64_t done;
};
using FileSearchCallback = void (*)(FileSearchRequest* request, void* user,
                                    const FileSearchHit* hit);
struct FileSearchRequest {
    void* user;
    FileSearchCallback callback;
    int64_t done;  // set by the callback to end the search
};
struct FileSearchDescriptor {
    const WChar* folder;  // virtual folder, inside the application root
    const WChar* extension;
    void* user;
    FileSearchCallback callback;
};

// Frees the previous search, makes the new one current and starts the
// shell's search over the real folder (a missing extension lists every file).
// A missing folder, or one outside the application root, is searched as an
// empty folder, so the request still gets its last answer. The request, or
// null when out of memory.
FileSearchRequest* Sys_FileExplore(const FileSearchDescriptor* descriptor);
void Sys_CancelFileExplore();
// Shell to port. Percent 100 marks the last answer; then (or when the
// callback set done) the request is freed.
void Sys_OnFileExploreResult(const char* path, int64_t size, int64_t total, int64_t percent);

// ---- Camera and photo album ----

constexpr int64_t kCameraFolderUnits = 256;

struct CameraRequest;
// The shell's answer: two texts (on cancel both empty), two values, and the
// system time in seconds when it arrived.
struct CameraResult {
    WChar* first;
    WChar* second;
    int64_t value1;
    int64_t value2;
    int64_t time;
};
using CameraCallback = void (*)(CameraRequest* request, void* user, const CameraResult* result,
                                int64_t zero);
struct CameraRequest {
    WChar folder[kCameraFolderUnits];  // virtual folder
    int64_t flags;  // picture encoding: 1 JPEG, else PNG
    void* user;
    CameraCallback callback;
    int64_t count;  // pictures an album pick may return
};
struct CameraDescriptor {
    const WChar* folder;  // null: "ORBITA:\photos\", made when missing
    int64_t flags;
    void* user;
    CameraCallback callback;
    int64_t count;
};

// Makes the current camera request. Null when out of memory, or when the
// folder does not fit or lies outside the application root.
CameraRequest* Camera_Begin(const CameraDescriptor* descriptor);
void Camera_Free(CameraRequest* request);
// Opens the shell's camera for the request's (real) folder; 1, or 0 when the
// folder cannot be resolved inside the application root.
int Camera_Open(CameraRequest* request);
// Makes the current request as Camera_Begin does and opens the album for it.
CameraRequest* Album_Open(const CameraDescriptor* descriptor);
// Shell to port.
void Camera_NotifyResult(const char* first, const char* second, int64_t value1,
                         int64_t value2);

// ---- Contact picker ----

constexpr int64_t kContactTitleUnits = 256;

struct ContactEntry {
    WChar* name;
    WChar* number;
    ContactEntry* next;
};
struct ContactRequest;
// Status 0 with the chosen entries (the list is freed after the call), 1 on cancel.
using ContactCallback = void (*)(ContactRequest* request, void* user, int64_t status,
                                 ContactEntry* list);
struct ContactRequest {
    WChar title[kContactTitleUnits];
    ContactCallback callback;
    void* user;
    int64_t serial;  // distinct for every request made, from 1
};

ContactRequest* ContactDialog_Create(const WChar* title, ContactCallback callback, void* user);
void ContactDialog_Free(ContactRequest* request);
// Makes it current and shows the shell's picker; 1, 0 for null.
int ContactDialog_Open(ContactRequest* request);
// Shell to port: "name,number;name,number;..." when chosen.
void Contacts_Deliver(const char* text, int chosen);
// The serial of the current request, 0 when there is none; and the answer
// for the request with that serial (nothing when it is gone), so a picker's
// answer reaches the request that opened it even when a newer one is current.
int64_t Contacts_CurrentSerial();
void Contacts_DeliverTo(int64_t serial, const char* text, int chosen);
// The entries of a picker text in text order; names and numbers are held
// whole. Null for an empty text.
ContactEntry* Contacts_ParseList(const WChar* text);
void Contacts_FreeList(ContactEntry* list);

// ---- Text input ----

constexpr int64_t kEditTitleUnits = 256;
constexpr int64_t kEditTextUnits = 11264;
constexpr int64_t kEditModeDialog = 0;
constexpr int64_t kEditModeDialogAlt = 1;
constexpr int64_t kEditModeInline = 2;

struct EditRequest;
// Status 0 with the text (OK), 1 without (cancel).
using EditResultCallback = void (*)(EditRequest* request, void* user, int64_t status,
                                    const WChar* text);
// Status 2 while typing (change = length difference), 0 when input ended.
using EditChangeCallback = void (*)(EditRequest* request, void* user, int64_t status,
                                    const WChar* text, int64_t change);
using EditKeyboardCallback = void (*)(void* user, int64_t height);

// Where and how the inline input shows: single (0) or multi-line, the box's
// top, width and height in pixels, secret entry, return-key kind.
struct EditLayout {
    int64_t lineMode;
    int64_t screenY;
    int64_t width;
    int64_t height;
    int64_t password;
    int64_t returnType;
    // Where the edited element is on the screen (pixels), whatever
    // screenY says: screenY and its size are given only to a box that asks
    // to be lifted above the keyboard, but the input method's window goes
    // over the box in any case.
    int64_t placeX;
    int64_t placeY;
    int64_t placeWidth;
    int64_t placeHeight;
};

struct EditDescriptor {
    int64_t inputOptions;
    int64_t maxLength;
    const WChar* title;
    const WChar* text;
    EditResultCallback done;
    void* user;
    void* inputMethod;  // not kept
    EditChangeCallback change;
    EditKeyboardCallback keyboard;
    EditLayout layout;
};

struct EditRequest {
    WChar title[kEditTitleUnits];
    WChar text[kEditTextUnits];
    EditResultCallback done;
    EditChangeCallback change;
    EditKeyboardCallback keyboard;
    void* user;
    int64_t inputOptions;
    int64_t maxLength;
    EditLayout layout;
    int64_t mode;
    int64_t serial;  // distinct for every request made, from 1
};

// One constructor for the three modes (dialog, second dialog style, inline).
EditRequest* EditBox_Create(const EditDescriptor* descriptor);
EditRequest* EditBox_CreateAlt(const EditDescriptor* descriptor);
EditRequest* EditBox_CreateInline(const EditDescriptor* descriptor);
void EditBox_Free(EditRequest* request);
void EditBox_FreeAlt(EditRequest* request);
void EditBox_FreeInline(EditRequest* request);
// 1 while the current request was made in mode 1.
int EditBox_GetDialogStyle();
int EditDialog_Open(EditRequest* request);
int EditDialog_OpenAlt(EditRequest* request);
int EditBox_Show(EditRequest* request, int show);
void EditBox_SetSelection(int64_t position);
void EditBox_SetText(const WChar* text);
// Shell to port.
void EditDialog_Result(const char* text, int accepted);
void EditBox_OnChange(const char* text, int64_t change, int changing);
void EditBox_OnKeyboardHeight(int64_t height);
// The screen rectangle of the element the current request edits (its
// layout's place); 0 without a current request.
int EditBox_CurrentPlace(int64_t* x, int64_t* y, int64_t* width, int64_t* height);
// The serial of the current request, 0 when there is none. The shell notes
// it when an inline input is closed, so that the end it delivers later
// reaches that request or, when it was freed meanwhile, nothing.
int64_t EditBox_CurrentSerial();
// Shell to port: the end of the input of the request with the serial (the
// change callback with code 0); nothing when that request is gone.
void EditBox_OnEnded(int64_t serial, const char* text);
// Shell to port: a dialog's answer for the request with the serial, as
// EditDialog_Result gives it to the current one; nothing when it is gone.
void EditDialog_ResultTo(int64_t serial, const char* text, int accepted);

// ---- Location ----

struct LocationFix {
    char* time;  // "yyyy-MM-dd HH:mm:ss" as the shell formats it
    int64_t accuracy;
    int64_t longitude;  // degrees x 1 000 000
    int64_t latitude;
    int64_t speed;
    int64_t course;
    int64_t altitude;
};

int Location_IsReady();
// Starts the shell's updates; whether they run.
int Location_Start();
int Location_GetState();
// Stops the updates and drops the stored fix; 1 when location no longer runs.
int Location_Stop();
// Asks the shell for its last fix, then answers the stored fix or null.
const LocationFix* Location_GetLastKnown();
// Shell to port: replaces the stored fix.
void Location_Deliver(const char* time, int64_t accuracy, int64_t longitude, int64_t latitude,
                      int64_t speed, int64_t course, int64_t altitude);

// ---- Sensors ----

constexpr int kSensorKinds = 3;  // 0 accelerometer, 1 device motion, 2 heading

using SensorCallback = void (*)(int64_t zero, int64_t kind, void* user, int64_t x, int64_t y,
                                int64_t z);
struct SensorSlot {
    int64_t kind;
    SensorCallback callback;
    void* user;
};

int Sensor_IsSupported(int kind);
// The kind's slot: the existing one unchanged, or a new one with the shell's
// sensor started. Null for a kind outside 0..2 or when out of memory.
SensorSlot* Sensor_Start(int kind, int64_t option, void* user, SensorCallback callback);
// The kind's slot, or null.
SensorSlot* Sensor_GetSlot(int kind);
void Sensor_Stop(int kind);
void Sensor_SetAccuracy(int kind, int64_t x, int64_t y, int64_t z);
// Shell to port: each value truncated towards zero (clamped to 64 bits; NaN 0).
void Sensor_Dispatch(int kind, double x, double y, double z);

// Frees every current request, sensor slot and the stored fix (engine stop, tests).
void PortRequests_Reset();
