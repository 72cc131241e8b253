// The element object: construction, copying, the ordered destruction, the
// class identity and the owned texts.
#include "sprites/base/base_sprite.h"

#include <new>
#include "graphics/core/app_maker.h"
#include "graphics/core/engine_state.h"

#include "platform/base/mem.h"
#include "platform/base/mem_pool.h"
#include "platform/component/component.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "sprites/services/sprite_script.h"
#include "sprites/services/sprite_services.h"

namespace {

char* DupOrNull(const char* text) {
    return text ? Str_Dup(text) : nullptr;
}

// The old text goes only once the copy is made: false, the field as it was,
// when the copy was refused.
bool ReplaceText(char** field, const char* text) {
    char* copy = DupOrNull(text);
    if (text && !copy) return false;
    Mem_Free(*field);
    *field = copy;
    return true;
}

// Name keys live in engine memory like the rest of the element.
CHashKey* NewNameKey(const char* text) {
    void* block = Mem_Alloc(sizeof(CHashKey));
    return block ? new (block) CHashKey(text) : nullptr;
}

CHashKey* CopyNameKey(const CHashKey& key) {
    void* block = Mem_Alloc(sizeof(CHashKey));
    return block ? new (block) CHashKey(key) : nullptr;
}

void DeleteNameKey(CHashKey* key) {
    if (!key) return;
    key->~CHashKey();
    Mem_Free(key);
}

// Handler tables come and go with their elements, so they come from the
// same pool; emptied.
char** NewHandlerTable(uint32_t count) {
    const uint64_t bytes = uint64_t{count} * sizeof(char*);
    void* block = MemPool_Alloc(bytes);
    if (block) Mem_Set(block, 0, bytes);
    return static_cast<char**>(block);
}

// Frees the table and the names it holds.
void FreeHandlerTable(char** table, uint32_t count) {
    for (uint32_t i = count; i > 0; --i) Mem_Free(table[i - 1]);
    MemPool_Free(table, uint64_t{count} * sizeof(char*));
}

}  // namespace

// ---- Construction ----

CBaseSprite::CBaseSprite(CEngineState* engine) : CBaseObject(engine), m_depth(0) {
    if (m_engine) {
        m_engine->AddLiveSprite(this);
        m_app = AppLedger_Maker();
        AppLedger_AddElements(m_app, 1);
    }
    m_flags = kSpriteDefaultFlags;
}

// Tree links, focus, capture, popup, key navigation and template start
// empty, as in a new element.
CBaseSprite::CBaseSprite(const CBaseSprite& source)
    : CBaseObject(source.m_engine),
      m_rect(source.m_rect),
      m_flags(source.m_flags),
      // Cached, never owned by the copy.
      m_script(source.m_script),
      m_styleSheet(source.m_styleSheet),
      m_actCtrl(source.m_actCtrl),
      m_designRect(source.m_designRect),
      m_fractions{source.m_fractions[0], source.m_fractions[1], source.m_fractions[2],
                  source.m_fractions[3]},
      m_flags2(kSpriteDefaultFlags2 | (source.m_flags2 & kSpriteTransparent)),
      m_toleranceX(source.m_toleranceX),
      m_toleranceY(source.m_toleranceY),
      m_depth(source.m_depth) {
    if (m_engine) {
        m_engine->AddLiveSprite(this);
        m_app = AppLedger_Maker();
        AppLedger_AddElements(m_app, 1);
    }

    // The name and the data text are charged by default to whoever makes the
    // copy; a page's script that copies elements charges their texts itself
    // (TakeTextsAsCharged).
    if (source.m_name) m_name = CopyNameKey(*source.m_name);
    m_data = DupOrNull(source.m_data);
    m_class = DupOrNull(source.m_class);
    m_extendStyle = DupOrNull(source.m_extendStyle);
    m_css = DupOrNull(source.m_css);
    m_font = SpriteFont_Dup(source.m_font);
    m_box = SpriteBox_Dup(source.m_box);
    m_layout = SpriteLayout_Dup(source.m_layout);
    m_effect = SpriteEffect_CopyForClone(source.m_effect);
    // A copy without what its source has is no copy.
    m_partMissing = (source.m_name && !m_name) || (source.m_data && !m_data) ||
                    (source.m_class && !m_class) || (source.m_extendStyle && !m_extendStyle) ||
                    (source.m_css && !m_css) || (source.m_font && !m_font) ||
                    (source.m_box && !m_box) || (source.m_layout && !m_layout);

    // The slots without names take no table (see AllocHandlerSlots).
    const uint32_t count = source.m_flags2 & kSpriteHandlerCountMask;
    m_flags2 |= count;
    if (source.m_handlers && count > 0) {
        m_handlers = NewHandlerTable(count);
        if (m_handlers) {
            for (uint32_t i = 0; i < count; ++i) {
                m_handlers[i] = DupOrNull(source.m_handlers[i]);
                if (source.m_handlers[i] && !m_handlers[i]) m_partMissing = true;
            }
        } else {
            m_flags2 &= ~kSpriteHandlerCountMask;
            m_partMissing = true;
        }
    }
    UpdateBaseTickReasons();
}

CBaseSprite* CBaseSprite::Create(CEngineState* engine) {
    auto* sprite = new CBaseSprite(engine);
    if (sprite) sprite->AllocHandlerSlots();
    return sprite;
}

const char* CBaseSprite::GetTag() {
    return "node";
}

int CBaseSprite::AllocHandlerSlots() {
    int count = GetHandlerCount();
    if (count < 0) count = 0;
    if (count > kSpriteMaxHandlerCount) count = kSpriteMaxHandlerCount;
    // Slots made before (a second call) go with their names.
    if (m_handlers) {
        FreeHandlerTable(m_handlers, GetHandlerSlotCount());
        m_handlers = nullptr;
    }
    m_flags2 &= ~kSpriteHandlerCountMask;
    AskForTicks(kTickForHandler, false);
    // Most elements never name a handler: the table is made when the first
    // name is set (SetHandlerName), not for every element of a page.
    m_flags2 |= static_cast<uint32_t>(count);
    return 1;
}

char** CBaseSprite::EnsureHandlerTable() {
    if (!m_handlers && GetHandlerSlotCount() > 0) m_handlers = NewHandlerTable(GetHandlerSlotCount());
    return m_handlers;
}

// ---- Destruction ----

CBaseSprite::~CBaseSprite() {
    const bool stopping = m_engine && m_engine->m_stopping;
    // The children are looked up in the live set and deleted below: start
    // bringing in the first one's slot and bytes now, as an element of a
    // large list is rarely still in the caches.
    if (m_engine && m_firstChild && !stopping) {
        m_engine->PrefetchLiveSprite(m_firstChild);
        __builtin_prefetch(m_firstChild);
    }
    ForgetRunningHandlers();
    if (IsPageRoot() && SpriteServices_Get().pageRootGoes) SpriteServices_Get().pageRootGoes(this);

    // 1. Focus, then the live-element set.
    if (m_engine) {
        if (m_focusRoot && !stopping && m_engine->IsLiveSprite(m_focusRoot)) {
            CBaseSprite* root = m_focusRoot;
            if (root->m_focus == this) root->m_focus = nullptr;
            KeyList* nav = root->m_keyList;
            if (nav) {
                if (nav->cursor && nav->cursor->element == this) nav->cursor = nullptr;
                if (nav->previousCursor && nav->previousCursor->element == this)
                    nav->previousCursor = nullptr;
            }
        }
        m_focusRoot = nullptr;
        m_focus = nullptr;
        m_engine->RemoveLiveSprite(this);
        AppLedger_AddElements(m_app, -1);
    }

    // 2. Handler names (last to first) and the font record.
    if (m_handlers) {
        FreeHandlerTable(m_handlers, GetHandlerSlotCount());
        m_handlers = nullptr;
    }
    SpriteFont_Free(m_font);
    m_font = nullptr;

    // 3. Children, unless the engine is deleting every element anyway. An
    // element deleted while still listed by a live parent leaves the list
    // first, so the parent never walks into freed memory.
    if (!stopping) {
        RemoveAllChildren();
        if (m_parent && (!m_engine || m_engine->IsLiveSprite(m_parent)) &&
            m_parent->HasChild(this)) {
            CBaseSprite* parent = m_parent;
            if (parent->m_capturedChild == this) parent->m_capturedChild = nullptr;
            if (parent->m_focus == this) parent->m_focus = nullptr;
            parent->ForgetChild(this);
            if (m_prevSibling)
                m_prevSibling->m_nextSibling = m_nextSibling;
            else
                parent->m_firstChild = m_nextSibling;
            if (m_nextSibling) m_nextSibling->m_prevSibling = m_prevSibling;
        }
    }

    // 4. The page's own objects.
    if ((m_flags2 & kSpriteOwnsScript) && m_script) {
        if (SpriteScript_Ops().destroyHost) SpriteScript_Ops().destroyHost(m_script);
    }
    if ((m_flags2 & kSpriteOwnsStyleSheet) && m_styleSheet) {
        if (SpriteServices_Get().destroyStyleSheet)
            SpriteServices_Get().destroyStyleSheet(m_styleSheet);
    }
    if ((m_flags2 & kSpriteOwnsActCtrl) && m_actCtrl) {
        if (SpriteServices_Get().destroyActCtrl) SpriteServices_Get().destroyActCtrl(m_actCtrl);
    }
    m_script = nullptr;
    m_styleSheet = nullptr;
    m_actCtrl = nullptr;

    // 5. Owned records and texts.
    if ((m_flags2 & kSpriteCharged) && SpriteServices_Get().dropCharge)
        SpriteServices_Get().dropCharge(this);
    SpriteBox_Free(m_box);
    DeleteNameKey(m_name);
    SpriteEffect_Free(m_effect);
    Mem_Free(m_extendStyle);
    Mem_Free(m_css);
    SpriteLayout_Free(m_layout);
    Mem_Free(m_data);
    Mem_Free(m_class);
    m_box = nullptr;
    m_name = nullptr;
    m_effect = nullptr;
    m_layout = nullptr;

    // 6. The key-navigation node, when it is the element's own (also after
    // "layouttype" went back to 0: the node must not outlive its element);
    // a node of another element that this one served as navigation root
    // forgets it, as that node may outlive it.
    LetGoOfKeyList();

    // 7. Template.
    if (m_templateNode) mxmlDelete(m_templateNode);
    Mem_Free(m_templateUrl);
    Mem_Free(m_templateTag);

    // 8. A pending template fetch is told to let go of the element.
    if (m_templateObserver) {
        _tagDISPPARAMS none{0, nullptr};
        _tagVARIANT result{};
        Component_Invoke(m_templateObserver, 2, &none, &result);
        m_templateObserver = nullptr;
    }
}

// ---- Identity ----

const char* CBaseSprite::GetTagName() {
    return GetTag();
}

const SpriteClassNode* CBaseSprite::GetClassInfoStatic() {
    return &kClassNode;
}

const SpriteClassNode* CBaseSprite::GetClassInfo() {
    return GetClassInfoStatic();
}

CBaseSprite* CBaseSprite::Clone() {
    return new CBaseSprite(*this);
}

int CBaseSprite::IsKindOf(const char* className) {
    return SpriteClass_IsKindOf(GetClassInfo(), className);
}

int CBaseSprite::GetHandlerCount() {
    return kSpriteBaseHandlerCount;
}

bool CBaseSprite::IsWhole() const {
    return !m_partMissing;
}

// ---- Owned texts ----

namespace {

// While it lives, the element's texts are made charged to nobody when a
// page's script charges them itself (kSpriteCharged), and by default else.
class TextPayer {
public:
    explicit TextPayer(const CBaseSprite* e)
        : counted_((e->m_flags2 & kSpriteCharged) != 0),
          outer_(counted_ ? Mem_SwapPayer(kMemNoPayer) : 0) {}
    ~TextPayer() {
        if (counted_) Mem_SwapPayer(outer_);
    }
    TextPayer(const TextPayer&) = delete;
    TextPayer& operator=(const TextPayer&) = delete;

private:
    bool counted_;
    uint64_t outer_;
};

}  // namespace

int CBaseSprite::SetNameKey(const char* text) {
    CHashKey* key = nullptr;
    if (text) {
        TextPayer payer(this);
        key = NewNameKey(text);
        // A key without its text is a copy refused: the old name stays.
        if (key && !key->text) {
            DeleteNameKey(key);
            key = nullptr;
        }
        if (!key) return 0;
    }
    DeleteNameKey(m_name);
    m_name = key;
    NoticeToParent();
    return 1;
}

int CBaseSprite::SetData(const char* text) {
    if (!text) return 0;
    TextPayer payer(this);
    return ReplaceText(&m_data, text) ? 1 : 0;
}

void CBaseSprite::TakeTextsAsCharged() {
    if (m_flags2 & kSpriteCharged) return;
    m_flags2 |= kSpriteCharged;
    MemNoCharge counted;
    // A copy that cannot be made leaves the text as it was.
    if (m_name) {
        if (CHashKey* copy = CopyNameKey(*m_name)) {
            DeleteNameKey(m_name);
            m_name = copy;
        }
    }
    if (m_data) {
        if (char* copy = DupOrNull(m_data)) {
            Mem_Free(m_data);
            m_data = copy;
        }
    }
}

void CBaseSprite::SetXmlSource(mxml_node_t* node, const char* url, const char* tag) {
    if (m_templateNode && m_templateNode != node) mxmlDelete(m_templateNode);
    m_templateNode = node;
    ReplaceText(&m_templateUrl, url);
    ReplaceText(&m_templateTag, tag);
}

SpriteLayoutRecord* CBaseSprite::EnsureLayout() {
    if (!m_layout) m_layout = SpriteLayout_New();
    return m_layout;
}

SpriteFont* CBaseSprite::EnsureFont() {
    if (!m_font) m_font = SpriteFont_New();
    return m_font;
}
