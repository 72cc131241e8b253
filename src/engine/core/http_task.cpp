/*
 * Fetches pictures and thumbnails for page elements through component instances made in Init, and
 * finishes those fetches when the answers come back. Each request carries an ImageFetch record
 * that is registered in a table keyed by the record's own address. OnImageDone and OnPageFetched
 * act only on records still in that table, and they free them. While a fetch is queued, the cached
 * pixmap of its local path is marked loading. When the fetch ends, or is never queued, that mark
 * is cleared and the failed flag is set as needed.
 */
#include "engine/core/http_task.h"

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/core/engine_internal.h"
#include "graphics/pixmap/pixmap.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/component/variant.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"

namespace {
// Class names of the component instances Init creates; only the thumbnail one may be missing
// without Init failing.
const WChar kPipeClass[] = u"HttpPipe";
const WChar kPipeObserverClass[] = u"Vestrel_PipeObserver";
const WChar kThumbnailClass[] = u"Thumbnail";

// The records made and not yet freed. Main thread only, as every call of
// the fetcher and its observer is.
CHashTable* g_records = nullptr;

}  // namespace

CHttpTask::CHttpTask(CEngineState* engine) : CBaseObject(engine) {}

// Released in the reverse of the order in which Init creates them.
CHttpTask::~CHttpTask() {
    if (m_thumbnail) Component_ReleaseObject(m_thumbnail);
    if (m_observer) Component_ReleaseObject(m_observer);
    if (m_pipe) Component_ReleaseObject(m_pipe);
}

// Each instance is created only when it is missing, so a repeated call keeps those already made. A
// pipe without an AppendResource method is released and Init answers 0. A missing thumbnail
// component does not fail Init; m_addThumbnailId then stays -1, which makes FetchThumbnail answer
// with an empty text.
int CHttpTask::Init() {
    if (!m_pipe && !Component_CreateObject(kPipeClass, nullptr, &m_pipe)) {
        m_pipe = nullptr;
        return 0;
    }
    m_appendResourceId = Engine_MethodId(m_pipe, u"AppendResource");
    if (m_appendResourceId < 0) {
        Component_ReleaseObject(m_pipe);
        m_pipe = nullptr;
        return 0;
    }
    if (!m_observer && !Component_CreateObject(kPipeObserverClass, nullptr, &m_observer)) {
        m_observer = nullptr;
        return 0;
    }
    if (!m_thumbnail && Component_CreateObject(kThumbnailClass, nullptr, &m_thumbnail)) {
        m_addThumbnailId = Engine_MethodId(m_thumbnail, u"AddThumbnail");
    } else if (!m_thumbnail) {
        m_thumbnail = nullptr;
    }
    return 1;
}

// The table is created on first use and keys each record by its own address. The answer is null
// when allocation or insertion fails, so callers must accept null; the path copy inside a record
// may also be null.
ImageFetch* CHttpTask::MakeRecord(const WChar* path, CBaseSprite* element) {
    if (!g_records) {
        MemNoCharge own;  // the engine's own table; each record is the page's
        g_records = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    }
    auto* record = static_cast<ImageFetch*>(Mem_Calloc(1, sizeof(ImageFetch)));
    if (!record || !g_records || !g_records->AddIfAbsent(record, record)) {
        Mem_Free(record);
        return nullptr;
    }
    record->path = path ? WStr_Dup(path) : nullptr;
    const EngineElementOps& ops = EngineElements_Ops();
    // The page root is kept so that the answer can tell whether the page that asked is still the
    // one on show.
    record->root = element && ops.Root ? ops.Root(element) : element;
    return record;
}

// Unknown and null records are ignored, so freeing twice or freeing null does nothing.
void CHttpTask::FreeRecord(ImageFetch* record) {
    if (!IsKnownRecord(record)) return;
    g_records->RemoveKey(record);
    Mem_Free(record->path);
    Mem_Free(record);
}

bool CHttpTask::IsKnownRecord(const ImageFetch* record) {
    return record && g_records && g_records->Lookup(record) != nullptr;
}

// Does nothing when there is no pool or no pixmap cached under the path.
void CHttpTask::MarkCachedImage(const WChar* path, int loading, int failed) {
    CPixmapPool* pool = m_engine ? m_engine->m_pixmapPool : nullptr;
    CPixmap* pixmap = pool ? pool->FindPixmap(path) : nullptr;
    if (!pixmap) return;
    if (failed) pixmap->SetFailed(true);
    pixmap->SetLoading(loading != 0);
    // The file came: it is opened as a picture asked for the first time
    // (within the paint's window, its failure told once). Or the fetch
    // failed: that is told once, as a first load's failure is.
    if (!loading) pixmap->ResetLoadCount();
}

int CHttpTask::FetchImage(CBaseSprite* element, const char* address, const WChar* localPath,
                          int64_t value) {
    // The record is made and the pixmap marked loading before any check, so the single branch
    // below undoes both for every way the request can fail.
    ImageFetch* record = MakeRecord(localPath, element);
    if (localPath) MarkCachedImage(localPath, 1, 0);
    int answer = -1;
    if (record && m_pipe && address && *address && localPath && *localPath) {
        _tagVARIANT values[6];
        Variant_SetUtf8(&values[0], address);
        Variant_SetWStr(&values[1], localPath);
        Variant_SetLong(&values[2], value);
        Variant_SetObject(&values[3], m_observer);
        Variant_SetInt(&values[4], kHttpTaskImageEvent);
        Variant_SetObject(&values[5], record);
        _tagDISPPARAMS params{6, values};
        _tagVARIANT result;
        Variant_Clear(&result);
        if (Component_Invoke(m_pipe, m_appendResourceId, &params, &result)) {
            // A result that is not a long counts as 0, that is, refused.
            answer = result.type == kVarLong ? static_cast<int>(result.llVal) : 0;
        }
    }
    // Example: the pipe answers 0, so the record is freed, the pixmap is marked not loading and
    // failed, and 0 goes back to the element.
    if (answer < 1) {
        // Not queued: no answer will come, so the picture must not wait for
        // one; it counts as failed until the element asks again.
        FreeRecord(record);
        if (localPath) MarkCachedImage(localPath, 0, 1);
    }
    return answer;
}

char* CHttpTask::FetchThumbnail(CBaseSprite* element, const char* text) {
    // Without the component, its method id or a text, the answer is an empty text rather than
    // null.
    if (!m_thumbnail || m_addThumbnailId < 0 || !text || !*text) return Str_Dup("");
    MemPtr<WChar> path(Str_Utf8ToWDup(text));
    ImageFetch* record = MakeRecord(path.get(), element);
    if (!record) return Str_Dup("");
    if (path) MarkCachedImage(path.get(), 1, 0);
    _tagVARIANT values[4];
    Variant_SetUtf8(&values[0], text);
    Variant_SetObject(&values[1], m_observer);
    Variant_SetInt(&values[2], kHttpTaskImageEvent);
    Variant_SetObject(&values[3], record);
    _tagDISPPARAMS params{4, values};
    _tagVARIANT result;
    Variant_Clear(&result);
    // A failed call also yields an empty text, after the record is dropped.
    if (!Component_Invoke(m_thumbnail, m_addThumbnailId, &params, &result)) {
        FreeRecord(record);
        return Str_Dup("");
    }
    // An empty text frees the record at once and is returned as a copy; a result that is not text
    // frees the record and returns null.
    bool hasText = (result.type == kVarUtf8 || result.type == kVarUtf8Owned) && result.szVal;
    if (hasText && *result.szVal) return Str_Dup(result.szVal);  // the record stays queued
    FreeRecord(record);
    return hasText ? Str_Dup(result.szVal) : nullptr;
}

// Only a repaint of the page now on show is asked for; a record whose root is null or belongs to
// another page just updates the pixmap.
void CHttpTask::OnImageDone(ImageFetch* record, int failed) {
    if (!IsKnownRecord(record)) return;
    if (record->path) MarkCachedImage(record->path, 0, failed ? 1 : 0);
    if (m_engine && record->root && record->root == m_engine->m_pageRoot) {
        m_engine->RequestFullRepaint();
    }
    FreeRecord(record);
}

void CHttpTask::OnPageFetched(ImageFetch* record) {
    if (!IsKnownRecord(record)) return;
    // The path is used before FreeRecord frees it; the repaint is requested whether or not the
    // engine ran the page.
    if (auto* engine = dynamic_cast<CEngine*>(m_engine)) engine->Run(record->path);
    FreeRecord(record);
    if (m_engine) m_engine->RequestFullRepaint();
}
