// The scripts of kind 9 tasks: the page's function that builds a download
// address from the task's base text, and the one that reads the address out
// of a server's reply. Both run on the main thread, at its frame event, when
// the network worker has asked for them; the worker takes the answer up at
// its next scheduling pass.
#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace {
constexpr WChar kReplyFile[] = u"CACHE:\\DownloadRetryCmd.txt";

// Runs a page function through the engine component's "ExecuteLua" with two
// arguments; the text it returned (Mem_Free), or null.
char* ExecuteLua(const char* function, _tagVARIANT* argument) {
    CToy* engine = Component_FindObject(u"Vestrel", nullptr);
    int64_t id = -1;
    if (!engine || !function || !*function ||
        !Component_GetIDsOfNames(engine, u"ExecuteLua", 1, &id) || id < 0) {
        return nullptr;
    }
    _tagVARIANT values[2];
    Variant_SetUtf8(&values[0], function);
    values[1] = *argument;
    _tagDISPPARAMS params{2, values};
    _tagVARIANT result;
    Variant_Clear(&result);
    result.type = kVarUtf8;  // the conversion the host makes of the function's result
    if (!Component_Invoke(engine, id, &params, &result)) return nullptr;
    if ((result.type != kVarUtf8 && result.type != kVarUtf8Owned) || !result.szVal) return nullptr;
    // The host hands over the converted text.
    if (!*result.szVal) {
        Mem_Free(result.szVal);
        return nullptr;
    }
    return result.szVal;
}

// The answer of the build function for a task (null when none).
char* RunBuild(const char* function, const char* base) {
    _tagVARIANT argument;
    Variant_SetUtf8(&argument, base ? base : "");
    return ExecuteLua(function, &argument);
}

char* RunParse(const char* function, const uint8_t* bytes, int64_t n) {
    File_Delete(kReplyFile);
    bool written = n > 0 ? Download_WriteFile(kReplyFile, bytes, n, 1) != 0 : false;
    if (n <= 0) {
        // An empty reply is an empty file.
        WChar real[kVfsPathUnits];
        if (Vfs_ResolvePath(kReplyFile, real, kVfsPathUnits)) Vfs_MakeDirs(real);
        FileHandle* file = File_Open(kReplyFile, 4);
        written = file != nullptr;
        File_Close(file);
    }
    char* answer = nullptr;
    if (written) {
        _tagVARIANT argument;
        Variant_SetWStr(&argument, kReplyFile);
        answer = ExecuteLua(function, &argument);
    }
    File_Delete(kReplyFile);
    return answer;
}
}  // namespace

int CDownloadMan::BuildUrl(CDownload* task) {
    if (!task) return 0;
    char* answer = RunBuild(task->m_buildFun, task->m_base);
    if (!answer) return 0;
    XCritSecHold hold(&m_lock);
    Mem_Free(task->m_remote);
    task->m_remote = answer;
    return 1;
}

int CDownloadMan::ParseAddressReply(CDownload* task, const uint8_t* bytes, int64_t n) {
    if (!task) return 0;
    char* answer = RunParse(task->m_parse, bytes, n);
    if (!answer) return 0;
    XCritSecHold hold(&m_lock);
    Mem_Free(task->m_remote);
    task->m_remote = answer;
    return 1;
}

void CDownloadMan::RunScriptRequests() {
    // The scripts run without the lock, so a script that calls the
    // "Download" component does not wait for the worker; their inputs are
    // copied first.
    for (int64_t i = 0;; ++i) {
        char* function = nullptr;
        char* base = nullptr;
        uint8_t* reply = nullptr;
        int64_t replyLength = 0;
        int32_t kind = kScriptNone;
        int64_t id = -1;
        {
            XCritSecHold hold(&m_lock);
            if (i >= m_userTasks.GetSize()) return;
            auto* task = static_cast<CDownload*>(m_userTasks.GetAt(i));
            if (task->m_script != kScriptBuild && task->m_script != kScriptParse) continue;
            kind = task->m_script;
            id = task->m_id;
            function = Str_Dup(kind == kScriptBuild ? task->m_buildFun : task->m_parse);
            if (kind == kScriptBuild) {
                base = Str_Dup(task->m_base);
            } else {
                reply = task->m_reply;
                replyLength = task->m_replyLength;
                task->m_reply = nullptr;
                task->m_replyLength = 0;
            }
        }
        char* answer = kind == kScriptBuild ? RunBuild(function, base)
                                            : RunParse(function, reply, replyLength);
        Mem_Free(function);
        Mem_Free(base);
        Mem_Free(reply);
        XCritSecHold hold(&m_lock);
        CDownload* task = Find(id, false);
        if (task && task->m_script == kind) {
            Mem_Free(task->m_scriptAnswer);
            task->m_scriptAnswer = answer;
            task->m_script = kind == kScriptBuild ? kScriptBuilt : kScriptParsed;
        } else {
            Mem_Free(answer);
        }
    }
}
