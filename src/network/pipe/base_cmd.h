#pragma once
// CBaseCmd: the base of every owner of an HTTP request (commands, resources,
// download and upload tasks, segmented download connections). The HTTP
// client reads the owner's kind and time-out; the few things it asks of
// particular owners (does an answer still have somewhere to go, what a
// multipart upload sends, how much of an upload went out) are virtual calls
// whose defaults fit every other owner.
//
// Every request an owner puts on a vessel gets a ticket of its own
// (CHttpVessel::SetOwner), kept by the vessel and by the owner as its
// latest request. An owner that makes one request after another (a
// download paused and resumed, a task that gave its turn away) tells an
// answer of an earlier request by its ticket: such an answer goes nowhere.
#include <atomic>
#include <cstdint>

#include "graphics/core/app_ledger.h"
#include "platform/base/base_class.h"

// What kind of request an owner makes; selects the request and response
// handling.
enum HttpCmdKind : int64_t {
    kCmdCommand = 0,
    kCmdRefresh = 1,           // revalidates a cached local file
    kCmdSystemDownload = 2,
    kCmdResource = 3,
    kCmdUserDownload = 4,      // body handed out in blocks while it arrives
    kCmdUploadQuery = 5,       // upload position query
    kCmdUploadSlice = 6,
    kCmdMultipartUpload = 7,
    kCmdResourcePack = 8,
    kCmdScriptDownload = 9,    // user download whose address a script builds first
    kCmdSegmentConnection = 10,  // body handed out in blocks while it arrives
};

class CBaseCmd : public BaseClass {
public:
    CBaseCmd() = default;
    // Frees the extra text.
    ~CBaseCmd() override;
    CBaseCmd(const CBaseCmd&) = delete;
    CBaseCmd& operator=(const CBaseCmd&) = delete;

    // Whether an answer to the request with this ticket still has somewhere
    // to go. A download task answers 0 once it has left the running state
    // (paused, removed, ended) or its latest request is another one; the
    // client then drops the connection, or does not send a request still
    // waiting for one. Others: always 1.
    virtual int WantsAnswer(uint64_t /*ticket*/) const { return 1; }
    // Whether a request not yet sent may still go out: a command whose page
    // has left answers 0, and the client fails it unsent (one on the wire
    // runs its course). Others: always 1.
    virtual int MaySend() const { return 1; }
    // A multipart upload's form fields ("name:value;name:value") and file
    // field ("field:file name@content type"); null for other owners.
    virtual const char* GetFormFields() const { return nullptr; }
    virtual const char* GetFileField() const { return nullptr; }
    // A multipart upload learns its total size when its body is built.
    virtual void SetTransferTotal(int64_t /*bytes*/) {}
    // Bytes of a file body handed to the socket; notify is 1 at most every
    // 2000 ms, when the owner may show its transfer progress.
    virtual void AddBytesSent(int64_t /*bytes*/, int /*notify*/) {}

    int64_t m_method = 0;      // 1 POST, anything else GET
    int64_t m_kind = kCmdCommand;
    int64_t m_retryCount = 0;  // raised by each failed attempt; -1 after a redirect
    int64_t m_timeOut = 0;     // milliseconds; 0 = the default of the kind
    // The ticket of the owner's latest request (0: none yet). Written on the
    // network worker; read there and by the client's checks.
    std::atomic<uint64_t> m_ticket{0};
    char* m_extraText = nullptr;  // owned (Mem_Alloc): extra headers as a JSON object text
    // What the request holds for the application it was made for (its
    // copies of the page's texts and body), charged when they are copied
    // and given back when it is deleted, on whichever thread: queued
    // requests and answers waiting for the page count against its ceiling.
    AppCharge m_charge;
    // The application the request is made for (the one acting when it was
    // made): its requests carry its own global headers.
    int32_t m_app = AppLedger_Acting();
};
