#pragma once
// CBaseSprite: every visual element of a page, and the base of every
// element class. An element has a rectangle in its parent's coordinates,
// flags, a parent and a list of children, attributes reached by name through
// its class's property table, script handler slots, and the drawing and
// invalidation protocol through which the page is painted.
//
// The 57 virtual operations below, in this order, are the contract every
// element class overrides; classes append their own operations after them.
// Elements live on the main thread only and take no lock.
//
// Ownership: a parent owns its children, except children marked as page
// roots, which it only detaches. Every element is in the engine's
// live-element set from its constructor to its destructor; code that keeps
// an element pointer across frames or script calls checks that set first.
//
// The element's fields are public: the page runtime, the script functions
// and the element classes read and set them directly, as the record they are.
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "graphics/canvas/canvas_elements.h"
#include "graphics/canvas/canvas_rect.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/base_object.h"
#include "platform/base/mem_pool.h"
#include "platform/containers/hash_table.h"
#include "platform/text/wstr.h"
#include "sprites/base/sprite_records.h"
#include "sprites/classes/sprite_class_info.h"
#include "sprites/classes/sprite_handlers.h"
#include "sprites/classes/sprite_property.h"

class CCanvas;
class CFontHandle;
class CPtrArray;
class CScript;
class CssAnalyzer;
class CSpriteAct;
class CSpriteActCtrl;
class CToy;
struct SpritePluginResult;
struct TouchSet;
struct _tagDISPPARAMS;
struct _tagVARIANT;
typedef struct _mxml_node_s mxml_node_t;

// Element flags (kSpriteFlagVisible and kSpriteFlagTopFloat come with the
// canvas's element table).
enum : uint32_t {
    kSpriteFlagActive = 0x2,     // receives OnTick from its parent
    kSpriteFlagEnable = 0x4,     // receives pointer events from its parent
    kSpriteFlagAutoFocus = 0x8,  // takes the focus on an unconsumed pointer-up
    kSpriteFlagFrame = 0x10,     // clips its and its children's drawing and invalidation
    kSpriteFlagMushroom = 0x20,  // receives its parent's pointer events without a hit test
    kSpriteFlagBorder = 0x40,    // draws a two-tone border after its content
    kSpriteFlagNear = 0x100,     // at most one child of a parent carries it
    // What the constructor sets: visible, active, enable, mushroom.
    kSpriteDefaultFlags = 0x27,
};

// Second flags word.
enum : uint32_t {
    kSpriteHandlerCountMask = 0xFF,
    kSpriteOwnsScript = 0x100,
    kSpriteOwnsStyleSheet = 0x200,
    kSpriteOwnsActCtrl = 0x400,
    kSpritePageRoot = 0x800,  // a parent only detaches it; it draws itself
    kSpriteTransparent = 0x1000,
    kSpriteCharged = 0x2000,  // its texts are charged to a page (SpriteServices::dropCharge)
    kSpriteDesignPending = 0x4000,   // design rectangle not yet converted by the extendstyle code
    kSpriteMarginsPending = 0x8000,  // margins not yet converted by the extendstyle code
    kSpriteKeyNavShift = 16,
    kSpriteKeyNavMask = 0x30000,
    // What the constructor sets.
    kSpriteDefaultFlags2 = kSpriteDesignPending | kSpriteMarginsPending,
};

// The most elements from a root down to any element of its tree. Drawing,
// input, layout and deletion walk trees recursively, so a tree that pages
// could deepen without end would overflow the stack; markup nesting is held
// below this too.
constexpr int64_t kSpriteMaxTreeDepth = 512;

class CBaseSprite : public CBaseObject {
public:
    // Elements come from the page-object pool: a page of many elements freed
    // and built again reuses their memory. Null when memory runs out.
    static void* operator new(std::size_t size) noexcept { return MemPool_Alloc(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        MemPool_Free(block, size);
    }

    // One node of the key-navigation tree that pages build with the
    // "layouttype" attribute.
    class KeyList : public BaseClass {
    public:
        explicit KeyList(CBaseSprite* element);
        // Unlinks the node from its parent and siblings, orphans its
        // children, clears its element's node pointer and the owner's
        // navigation-root pointer when they name it.
        ~KeyList() override;
        KeyList(const KeyList&) = delete;
        KeyList& operator=(const KeyList&) = delete;

        // Appends node as the last child of parent.
        static void AppendChild(KeyList* parent, KeyList* node);
        // The item a move into node lands on: node itself when it is an
        // item, else the first item inside it (or after it); with a
        // reference, the item of that row nearest to the reference in
        // screen x. Null when there is none.
        static KeyList* FindItem(KeyList* node, KeyList* reference);
        // As FindItem, searching from the end: the last item inside node,
        // then the row's item nearest to the reference in screen x.
        static KeyList* FindItemBackward(KeyList* node, KeyList* reference);
        // From start along its next siblings, the navigable node whose
        // screen x is nearest to the reference's.
        static KeyList* NearestByX(KeyList* start, KeyList* reference);
        // The node's stored x converted to screen coordinates through its
        // element's ancestors.
        int64_t ScreenX() const;
        // Makes cursor the node's cursor (and previous the one before it).
        // The node is listed among the navigation roots first, whichever
        // way it was made, so that a cursor node deleted later is cleared
        // from it.
        void PointAt(KeyList* to);
        void PointAt(KeyList* to, KeyList* previous);

        int Kind() const { return flags & 0x3; }
        int Level() const { return (flags >> 2) & 0xF; }
        bool Navigable() const { return (flags & 0x40) != 0; }

        CBaseSprite* element;
        KeyList* cursor;          // navigation root only: the item with the key focus
        KeyList* previousCursor;  // navigation root only: the item before the last move
        CanvasRect rect;          // the element's rectangle when the node was made
        KeyList* parent;
        KeyList* firstChild;
        KeyList* prevSibling;
        KeyList* nextSibling;
        // Navigation root only: the root element it serves, while that
        // element's m_keyList names it (LetGoOfKeyList keeps it so).
        CBaseSprite* owner;
        uint8_t flags;       // bits 0-1 kind, 2-5 level, 6 navigable, 7 listed as a root
    };

    // ---- Construction ----
    // Every field zero; flags 0x27; second flags bits 14 and 15; registered
    // in the engine's live-element set (when an engine is given). The
    // handler slots come later (AllocHandlerSlots), so that their number is
    // the most derived class's.
    explicit CBaseSprite(CEngineState* engine);
    // The copy that Clone makes: values, cached page pointers and deep
    // copies of the owned texts and records; no tree links, focus, capture,
    // key navigation or template; a new idle effect record keeping only the
    // show and hide settings.
    CBaseSprite(const CBaseSprite& source);
    CBaseSprite& operator=(const CBaseSprite&) = delete;

    // The factory of the tag "node".
    static CBaseSprite* Create(CEngineState* engine);
    // The tag function of the class.
    static const char* GetTag();
    // The class-info node of CBaseSprite.
    static const SpriteClassNode* GetClassInfoStatic();
    // count = GetHandlerCount(); stores it in the second flags word, with
    // every name empty (the names' table is made when the first is set). 1.
    int AllocHandlerSlots();
    // Deep copy of a subtree under newParent: the copy of source, then its
    // children in order. Null when a copy fails or the copy's
    // BuildChildrenFinished refuses it; then nothing of the copy stays in
    // the tree. Copying into the source's own subtree is refused (null).
    static CBaseSprite* CloneTree(CBaseSprite* source, CBaseSprite* newParent);

    // ---- The 57 virtual operations, in slot order ----
    // 1, 2: destruction, in a fixed order (see base_sprite.cpp).
    ~CBaseSprite() override;
    // 3: the tag of the class.
    virtual const char* GetTagName();
    // 4: the class-info node of the class.
    virtual const SpriteClassNode* GetClassInfo();
    // 5: a new element copied from this one (null when out of memory).
    virtual CBaseSprite* Clone();
    // 6: prepares the canvas for drawing the element; 0 = skip it.
    virtual int BeginDraw(CCanvas* canvas, SpriteDrawSave* save);
    // 7: draws the element's content and children; 1.
    virtual int OnDraw(CCanvas* canvas);
    // 8: draws the border and restores the canvas; 1.
    virtual int EndDraw(CCanvas* canvas, SpriteDrawSave* save);
    // 9: a second drawing pass over the children.
    virtual void DrawContent(CCanvas* canvas);
    // 10: re-derives the children's rectangles after the global scale changed.
    virtual void OnScaleChanged(int flag);
    // 11: draws the element's popup; the base has none.
    virtual void DrawPopup(CCanvas* canvas);
    // 12-14: key routing; 1 consumed.
    virtual int OnKeyDown(int64_t key);
    virtual int OnKeyUp(int64_t key);
    virtual int OnKeyLongPress(int64_t key);
    // 15-18: pointer routing, points relative to the element; 1 consumed.
    virtual int OnMouseDown(int64_t x, int64_t y);
    virtual int OnMouseUp(int64_t x, int64_t y);
    virtual int OnMouseMove(int64_t x, int64_t y);
    virtual int OnMouseLongPress(int64_t x, int64_t y);
    // 19-21: their script handlers only; 0 when unset.
    virtual int OnGestureBegin(int64_t x, int64_t y);
    virtual int OnGestureMove(int64_t x, int64_t y);
    virtual int OnGestureEnd(int64_t x, int64_t y);
    // 22: multi-touch routing and the two-finger handlers.
    virtual int OnTouchEvent(const TouchSet* touches);
    // 23: the swipe handlers.
    virtual int OnGesture();
    // 24: per-frame work of the subtree (now: clock milliseconds).
    virtual void OnTick(uint32_t now);
    // 25, 26: focus handlers; 1 when unset.
    virtual int OnSetFocus(int64_t a, int64_t b);
    virtual int OnLostFocus(int64_t a, int64_t b);
    // 27-29: handlers whose 0 refuses the change; 1 when unset.
    virtual int OnSetEnable(int64_t value);
    virtual int OnSetVisible(int64_t value);
    virtual int OnSetActive(int64_t value);
    // 30: message 5 lays the children out; then the handler (0 when unset).
    virtual int OnSpriteEvent(int64_t message, _tagDISPPARAMS* params);
    // 31: the handler (1 when unset); its answer goes into result (a long)
    // for the sending component.
    virtual int OnPluginEvent(int64_t message, _tagDISPPARAMS* params, _tagVARIANT* result);
    // 32, 33: a property animation of the element advanced or ended; 1.
    virtual int OnActStep(CSpriteAct* act, int64_t elapsed, int64_t duration);
    virtual int OnActFinished(CSpriteAct* act, int64_t flag);
    // 34: lays out the children by the layout type.
    virtual int Layout(int64_t message, _tagDISPPARAMS* params);
    // 35-37: build hooks around the children and the attributes.
    virtual int PreBuildChildren(mxml_node_t* node);
    virtual int BuildChildrenFinished();
    virtual int PrePropertySetting();
    // 38: sets an attribute by name and text (see base_sprite_attributes.cpp).
    virtual int SetProperty(const char* name, const char* value, int apply);
    // 39: reads an attribute as a tagged value.
    virtual SpritePropertyValue GetProperty(const char* name, int flag);
    // 40: build hook after the attributes; invalidates first.
    virtual int PropertySettingFinished();
    // 41: a font change, passed to every child.
    virtual void OnFontChanged(const SpriteFont* font);
    // 42: passed to every child.
    virtual void UpdateTextMetrics();
    // 43: 1; nothing calls it.
    virtual int Reserved();
    // 44: lets an ancestor draw over a redrawn descendant; 1 = go on.
    virtual int DrawOverlay(CCanvas* canvas, CBaseSprite* descendant);
    // 45: releases cached drawing resources; the base keeps none.
    virtual void FreeCache();
    // 46: places the element by its margins (top, right, bottom, left).
    virtual void AlignByMargin(int64_t top, int64_t right, int64_t bottom, int64_t left);
    // 47: computes the rectangle from the box record; 1 when it changed.
    virtual int LayoutByBox(int64_t* accumulator);
    // 48: LayoutByBox of every child.
    virtual void LayoutChildrenByBox();
    // 49: a point or rectangle in this element's coordinates into its
    // parent's: adds the element's x and y.
    virtual void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child);
    // 50: sets the rectangle, invalidating the old and new area.
    virtual void SetRect(int64_t x, int64_t y, int64_t w, int64_t h);
    // 51: the area the element and its children draw into, in the parent's
    // coordinates.
    virtual CanvasRect GetBoundRect();
    // 52: the element's origin in screen coordinates.
    virtual void GetScreenPos(int64_t* x, int64_t* y);
    // 53: may veto (0) or change an invalidation passing through.
    virtual int FilterInvalidate(CanvasRect* rect, CBaseSprite* child);
    // 54: replaces the font record (null: nothing).
    virtual void SetFont(const SpriteFont* font);
    // 55: the pointer capture left the element.
    virtual void OnCaptureLost(CBaseSprite* newHolder);
    // 56: whether the element takes over a drag at a point; 0.
    virtual int TakeOverDrag(int64_t x, int64_t y);
    // 57: the number of handler ids of the class.
    virtual int GetHandlerCount();

    // Past the contract: whether the constructor (or the copy) made every
    // part the element cannot work without (m_partMissing unset). One whose
    // part the page's ceiling refused is deleted by its factory and by the
    // tree's copy (SpriteClass_Finish, CloneTree), never used half-built.
    virtual bool IsWhole() const;

    // ---- Tree ----
    // Appends the child (unlinking it from another parent first); a child
    // already in the list stays where it is. A null child only invalidates.
    // Refuses (null) a child that is this element or one of its ancestors,
    // and one whose subtree would reach below kSpriteMaxTreeDepth.
    CBaseSprite* AddChild(CBaseSprite* child);
    // Position 0 first, n > 0 after the n-th child or last; negative: null.
    CBaseSprite* InsertChildAt(int64_t position, CBaseSprite* child);
    // 1 unlinked, 0 not a child; the child is not destroyed.
    int RemoveChild(CBaseSprite* child);
    // Destroys the children (page roots are only detached); 1.
    int RemoveAllChildren();
    // Parent pointer and subtree depth, without touching any child list.
    void SetParent(CBaseSprite* parent);
    CBaseSprite* GetRoot();
    int64_t GetChildCount() const;
    // Null for a null name; from start (or the first child), each child's
    // subtree before the next sibling when recursive.
    CBaseSprite* FindChildByName(const char* name, CBaseSprite* start, int recursive);
    CBaseSprite* FindChildByClass(const char* className, CBaseSprite* start, int recursive);
    // Appends, depth first, every descendant whose flags hold all of mask.
    void CollectByFlags(uint32_t mask, CPtrArray* list);
    bool IsVisibleInTree() const;
    // The name: a null text removes it; 1. Like the data text, it is charged
    // by default to whoever makes it, unless a page's script charges the
    // element's texts itself (kSpriteCharged): then it is charged to nobody.
    int SetNameKey(const char* text);
    // A copy of the text; null refused (0). Charged as the name is.
    int SetData(const char* text);
    // The element's texts become a page script's own charge (kSpriteCharged)
    // from now on: those it has are copied charged to nobody, so that what
    // they were charged by default goes back, and nothing counts twice.
    void TakeTextsAsCharged();
    // They stop being one (the charge was given back).
    void DropTextsCharged() { m_flags2 &= ~kSpriteCharged; }
    int SetNear(int flag);
    // The page's script host, style sheet and animation controller: the
    // element's own, else the nearest ancestor's (cached here on first use).
    CScript* GetScriptContext();
    CssAnalyzer* GetStyleSheet();
    CSpriteActCtrl* GetActCtrl();
    // Replaces the template node and texts (the previous ones are freed).
    void SetXmlSource(mxml_node_t* node, const char* url, const char* tag);
    // The class's kind test over the class-info chain.
    int IsKindOf(const char* className);
    int GetDepth() const { return m_depth; }
    uint32_t GetHandlerSlotCount() const { return m_flags2 & kSpriteHandlerCountMask; }
    bool IsPageRoot() const { return (m_flags2 & kSpritePageRoot) != 0; }
    int GetKeyNavKind() const {
        return static_cast<int>((m_flags2 & kSpriteKeyNavMask) >> kSpriteKeyNavShift);
    }

    // ---- Handlers ----
    // A null or empty text changes nothing (a set handler stays set);
    // otherwise the name is replaced by a copy. 1, or 0 for an id outside
    // the element's slots and for a table or copy refused (the old name
    // kept): the handler attribute setters answer what this answers.
    int SetHandlerName(int id, const char* text);
    // The function name of an id, or null.
    const char* GetHandlerName(int id) const;
    // The handler calls: the default when the handler is unset or the
    // element has no script host (or no script table is installed).
    int CallHandlerSprite(int id, int fallback);
    int CallHandlerStrings(int id, const char* a, const char* b, int fallback);
    int CallHandlerInt(int id, int64_t value, int fallback);
    int CallHandlerPoint(int id, int64_t x, int64_t y, int fallback);
    int CallHandlerTwoPoints(int id, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int fallback);
    int CallHandlerTouch(int id, const TouchSet* touches, int fallback);
    int CallHandlerIntInt(int id, int64_t a, int64_t b, int fallback);
    int CallHandlerIntInt2(int id, int64_t a, int64_t b, int fallback);
    // Passes (element, the id's attribute name).
    int CallHandlerEventName(int id, const char* eventName, int fallback);
    int CallHandlerInt3(int id, int64_t b, int64_t c, int fallback);
    int CallHandlerSpriteEvent(int id, int64_t message, _tagDISPPARAMS* params, int fallback);
    int CallHandlerPluginEvent(int id, int64_t message, _tagDISPPARAMS* params,
                               SpritePluginResult* out, int fallback);
    // Marks a script handler of the element as running for the life of the
    // object. Every handler call above holds one; so does any other code
    // that calls a script on an element's behalf.
    class HandlerScope {
    public:
        explicit HandlerScope(CBaseSprite* element);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        size_t index_;
    };
    // Whether a script handler of an element of the same tree (under the
    // same root) is running. Deleting an element of that tree now could free
    // what the handler's caller, or a walk over the tree that reached the
    // handler, still stands on: scripts then leave it to the delete list.
    static bool IsTreeInHandler(const CBaseSprite* element);
    // Flag changes with notification: the handler's 0 refuses the change.
    // SetVisible with notify 0 only sets or clears the flag.
    int SetVisible(int64_t value, int notify);
    int SetEnable(int64_t value);
    int SetActive(int64_t value);
    // A count that moves whenever a child leaves this element's list, or
    // the element base changes a child's name or its visible, active or
    // enable flag. A class that keeps its own record of its children (a row
    // of items, a stack) walks them again only when the count moved since
    // it last looked, instead of on every call.
    uint64_t ChildChanges() const { return m_childChanges; }

    // ---- Drawing and invalidation ----
    // DrawPopup of the root's popup owner.
    void DrawPopupOf(CCanvas* canvas);
    // Makes (flag set) or stops (clear) this element being its root's popup owner.
    void SetPopupOwner(int flag);
    // DrawOverlay of each ancestor from the parent up; the last answer.
    static int DrawAncestorOverlays(CBaseSprite* element, CCanvas* canvas);
    // FreeCacheTree of every child, then FreeCache.
    void FreeCacheTree();
    // Reports a changed rectangle (null: the element's own) up to the page.
    void Invalidate(const CanvasRect* rect);

    // ---- Frames asked for (base_sprite_ticks.cpp) ----
    // The per-frame walk visits only the subtrees holding an element that
    // asked for frames; the others would do nothing in OnTick. An element
    // asks for as long as one of these reasons holds.
    enum TickReason : uint8_t {
        kTickForClass = 0x1,    // its class's OnTick works every frame
        kTickForHandler = 0x2,  // it has an OnTick handler
        kTickForEffect = 0x4,   // it has a show or hide effect record
        kTickForActCtrl = 0x8,  // it looked up the page's animation controller
        kTickForOwnWork = 0x10, // its class has something to do for now
    };
    // The class whose OnTick has work only while its elements say so
    // (kTickForOwnWork); a subclass declaring its own OnTick ticks every frame.
    using TickOnRequestClass = CBaseSprite;
    void AskForTicks(uint8_t reason, bool on);
    uint8_t TickReasons() const { return m_tickReasons; }
    // The elements of the subtree (this one included) that asked for frames.
    int32_t TickingInSubtree() const { return m_tickCount; }
    // Whether the element's own class works every frame (see SpriteClassInfo).
    bool ClassTicksEveryFrame();
    // A rectangle in the parent's coordinates (as the element's own) into
    // screen coordinates, cut by every frame ancestor.
    void ClipRectToAncestors(CanvasRect* rect);
    // BeginDraw, OnDraw and EndDraw of one element with one save record.
    static int DrawThroughProtocol(CBaseSprite* element, CCanvas* canvas);
    // What OnDraw draws of an element inside its own bracket: a script's
    // drawing of it (which draws its children too, or not), else its
    // children. Never the bracket a page root opens for itself, so a class
    // may call it from its own BeginDraw.
    void DrawInsideBracket(CCanvas* canvas);
    // Where the element and its subtree may draw, kept so that the drawing
    // walk passes by children that cannot meet the area being painted.
    // Marks the kept extent of the element and of its ancestors out of date:
    // called when the tree, a rectangle, or what an element draws changes
    // (Invalidate, and so SetRect, the attribute setters and the child
    // links call it themselves).
    void StaleDrawnExtent();
    // Where an element of exactly one class (not its subclasses) draws its
    // own content when it does not clip, in its own coordinates: 1 with the
    // extent (its rectangle included), 0 when it cannot say.
    using OwnExtentRule = int (*)(CBaseSprite* element, CanvasRect* extent);
    // Sets the rule of a class (start-up, main thread); a class without a
    // rule is drawn wherever it is, unless it is the element base itself.
    static void SetOwnExtentRule(const std::type_info& type, OwnExtentRule rule);
    // Where the element and its subtree draw, in its own coordinates
    // (before an effect's offset): 1 with the extent (possibly empty), 0
    // when they may draw anywhere.
    int DrawnExtent(CanvasRect* extent);

    // ---- Attributes of the element base (base_sprite_attributes.cpp) ----
    static const SpriteClassInfo kClassInfo;
    static const SpriteClassNode kClassNode;  // what GetClassInfoStatic answers
    static const SpritePropertyEntry kPropertyTable[];
    // The "rect" setter: design rectangle, then pixels by the global scale
    // and the extendstyle code.
    int SetDesignRect(const int64_t* rect);
    int SetFontSize(int64_t size, int64_t sizeKind, int apply);
    int SetProperty_Name(const char* text, int apply);
    int SetProperty_Rect(const int64_t* rect, int apply);
    int SetProperty_Visible(int64_t value, int apply);
    int SetProperty_Active(int64_t value, int apply);
    int SetProperty_Enable(int64_t value, int apply);
    int SetProperty_Mushroom(int64_t value, int apply);
    int SetProperty_Autofocus(int64_t value, int apply);
    int SetProperty_Frame(int64_t value, int apply);
    int SetProperty_Transparent(int64_t value, int apply);
    int SetProperty_LayoutType(int64_t value, int apply);
    int SetProperty_Border(int64_t value, int apply);
    int SetProperty_TopFloat(int64_t value, int apply);
    int SetProperty_Data(const char* text, int apply);
    int SetProperty_Class(const char* text, int apply);
    int SetProperty_FontFamily(const WChar* text, int apply, int64_t length);
    int SetProperty_FontSize(const char* text, int apply);
    int SetProperty_FontPoint(const char* text, int apply);
    int SetProperty_FontStyle(const char* text, int apply);
    int SetProperty_FontAuto(int64_t value, int apply);
    int SetProperty_Box(const char* text, int apply);
    int SetProperty_EffectIn(const char* text, int apply);
    int SetProperty_EffectOut(const char* text, int apply);
    int SetProperty_ExtendStyle(const char* text, int apply);
    int SetProperty_Type(const char* text, int apply);
    int SetProperty_Css(const char* text, int apply);
    int SetProperty_GridCol(int64_t value, int apply);
    int SetProperty_GridLine(int64_t value, int apply);
    int SetProperty_Padding(int64_t top, int64_t right, int64_t bottom, int64_t left, int apply);
    int SetProperty_Margin(int64_t top, int64_t right, int64_t bottom, int64_t left, int apply);
    int SetProperty_CriticalSection(const char* text, int apply);
    char* GetProperty_Name(int flag);
    char* GetProperty_Rect(int flag);
    // The 33 handler attributes, one per id.
    int SetProperty_PreBuildChildren(const char* text, int apply);
    int SetProperty_BuildChildrenFinished(const char* text, int apply);
    int SetProperty_PrePropertySetting(const char* text, int apply);
    int SetProperty_SetProperty(const char* text, int apply);
    int SetProperty_PropertySettingFinished(const char* text, int apply);
    int SetProperty_OnDraw(const char* text, int apply);
    int SetProperty_OnKeyDown(const char* text, int apply);
    int SetProperty_OnKeyUp(const char* text, int apply);
    int SetProperty_OnKeyLongPress(const char* text, int apply);
    int SetProperty_OnMouseDown(const char* text, int apply);
    int SetProperty_OnMouseUp(const char* text, int apply);
    int SetProperty_OnMouseMove(const char* text, int apply);
    int SetProperty_OnMouseLongPress(const char* text, int apply);
    int SetProperty_OnGestureBegin(const char* text, int apply);
    int SetProperty_OnGestureMove(const char* text, int apply);
    int SetProperty_OnGestureEnd(const char* text, int apply);
    int SetProperty_OnDualDown(const char* text, int apply);
    int SetProperty_OnDualUp(const char* text, int apply);
    int SetProperty_OnDualMove(const char* text, int apply);
    int SetProperty_OnTouchEvent(const char* text, int apply);
    int SetProperty_OnGestureSingleLeft(const char* text, int apply);
    int SetProperty_OnGestureSingleRight(const char* text, int apply);
    int SetProperty_OnGestureDoubleLeft(const char* text, int apply);
    int SetProperty_OnGestureDoubleRight(const char* text, int apply);
    int SetProperty_OnTick(const char* text, int apply);
    int SetProperty_OnSetFocus(const char* text, int apply);
    int SetProperty_OnLostFocus(const char* text, int apply);
    int SetProperty_OnSetEnable(const char* text, int apply);
    int SetProperty_OnSetVisible(const char* text, int apply);
    int SetProperty_OnSetActive(const char* text, int apply);
    int SetProperty_OnSpriteEvent(const char* text, int apply);
    int SetProperty_OnPluginEvent(const char* text, int apply);
    int SetProperty_OnEffect(const char* text, int apply);

    // ---- Focus, capture and key navigation (base_sprite_focus.cpp,
    // base_sprite_capture.cpp, base_sprite_keylist.cpp) ----
    // Gives the element the focus of its root: the element losing it and
    // its ancestors get OnLostFocus, then the element and its ancestors
    // OnSetFocus. Null: nothing.
    static void SetFocus(CBaseSprite* element);
    // Takes the focus from the element when its root's focus names it, and
    // clears the root's key-navigation cursor.
    static void KillFocus(CBaseSprite* element);
    // Whether the element's root's focus names it.
    static int HasFocus(CBaseSprite* element);
    // Makes the element the end of its root's capture chain; the old
    // holders below the common ancestor get OnCaptureLost. Answers the
    // element where the old chain was left.
    static CBaseSprite* SetCapture(CBaseSprite* element);
    // OnCaptureLost(null) for the element, then for each ancestor after its
    // captured-child link is cleared, as far up as the links lead to the
    // element; nothing when its parent's link names another child (it holds
    // no capture to give back).
    static void ReleaseCapture(CBaseSprite* element);
    // The end of the capture chain below the element, or null when it
    // captures nothing.
    static CBaseSprite* GetTailCaptureSprite(CBaseSprite* element);
    // Whether the element's parent captures it and it captures nothing.
    static int IsTailCapture(CBaseSprite* element);
    // The distance a pointer may travel before a press becomes a drag:
    // min(screen width, screen height) / 30 (0 without an engine); per axis
    // at least the element's "critical-section" tolerance.
    int64_t GetTouchSlop() const;
    int64_t GetTouchSlopX() const;
    int64_t GetTouchSlopY() const;
    // Builds the element's key-navigation node by its "layouttype" kind.
    void BuildKeyList();
    // Lets go of the element's key-navigation node: deletes it when it is
    // the element's own; a node of another element that this one serves as
    // navigation root stops naming it as its owner. Before m_keyList names
    // another node, and as the element goes.
    void LetGoOfKeyList();
    // Moves the root's key-navigation cursor from cursor by key 7 (previous
    // item), 8 (next item), 9 (row above) or 10 (row below) and focuses the
    // item it lands on; only while the engine's key-navigation mode is on.
    static void KeyMove(CBaseSprite* root, KeyList* cursor, int64_t key);

    // ---- Layout (base_sprite_layout.cpp, base_sprite_extendstyle.cpp,
    // base_sprite_font.cpp) ----
    // The extendstyle code when it has its four characters, else null (a
    // shorter code has no effect).
    const char* GetExtendStyleCode() const;
    // The extendstyle conversion of a rectangle in page units.
    CanvasRect DesignToScreen(const CanvasRect& input);
    // The inverse used for scripts: a rectangle in pixels into page units.
    CanvasRect ScreenToDesign(const CanvasRect& rect);
    // Converts the rectangle by the extendstyle code once it is set.
    void ApplyExtendStyle();
    void RescaleMargins();
    // name:value pairs separated by semicolons, each through SetProperty.
    void ParseInlineStyle(const char* text);
    // Font settings inherited through the ancestors: the first family,
    // size (with its kind), style and auto flag that some font record on the
    // way up sets, else the engine's base family and default size (at
    // start "REDIRUZEDU" and 12, kind 0), plain and 1.
    const WChar* GetFontFamily();
    int64_t GetFontSize(int64_t* sizeKind = nullptr);
    int64_t GetFontStyle();
    int64_t GetFontAuto();
    // The pooled font of those settings (see base_sprite_font.cpp); null
    // without an engine font pool.
    CFontHandle* GetFont();

    // ---- Effects (base_sprite_effect.cpp) ----
    // Show (index 0) or hide (1) effect settings from their attribute text.
    int ParseEffect(const char* text, int index);
    // Moves the element along a direction (names as in the effect texts;
    // an unlisted curve plays "linear"); nothing when a name is null.
    void PlayEffect(const char* direction, const char* curve, int64_t duration, int64_t distance);
    void StartEffect(int64_t index);
    void StepEffect(uint32_t now);
    void EndEffect();
    void CallOnEffect(int64_t index, int64_t percent);
    // The distance a fling starting with velocity v (pixels per 1024 ms)
    // covers between the times elapsed and elapsed + step (milliseconds) of
    // a fling lasting duration ms (0: the velocity's own duration); signed
    // like v, 0 once the fling is over.
    static int64_t ComputeFlingDistance(int64_t v, int64_t step, int64_t elapsed, int64_t duration);
    // The element's layout record, made on demand (null when out of memory).
    SpriteLayoutRecord* EnsureLayout();
    // The element's font record, made on demand (null when out of memory).
    SpriteFont* EnsureFont();

    // ---- Fields, in record order ----
    SpriteEffectRecord* m_effect = nullptr;  // owned; null until an effect is set
    char* m_extendStyle = nullptr;           // owned extendstyle code, or null
    CanvasRect m_rect{};                     // pixels; x and y in the parent's coordinates
    SpriteBoxRecord* m_box = nullptr;        // owned; null until "box" is set
    CHashKey* m_name = nullptr;              // owned; null when unnamed
    char* m_data = nullptr;                  // owned "data" text, or null
    char* m_class = nullptr;                 // owned "class" text, or null
    uint32_t m_flags = 0;                    // kSpriteFlag* bits
    CBaseSprite* m_focus = nullptr;  // on a root: the focused element; on a focused element: itself
    CBaseSprite* m_capturedChild = nullptr;  // the child pointer events are routed through, or null
    CBaseSprite* m_popupOwner =
        nullptr;  // on a root: the element whose popup is drawn after the page
    CBaseSprite* m_parent = nullptr;
    CBaseSprite* m_firstChild = nullptr;
    CBaseSprite* m_nextSibling = nullptr;
    CBaseSprite* m_prevSibling = nullptr;
    mxml_node_t* m_templateNode = nullptr;   // owned markup node of a template element
    char* m_templateUrl = nullptr;           // owned
    char* m_templateTag = nullptr;           // owned
    CToy* m_templateObserver = nullptr;      // remote template being fetched, or null
    SpriteLayoutRecord* m_layout = nullptr;  // owned; null until a layout attribute is set
    CScript* m_script = nullptr;             // the page's (own on a page root, else cached)
    CssAnalyzer* m_styleSheet = nullptr;     // likewise
    CSpriteActCtrl* m_actCtrl = nullptr;     // likewise
    CBaseSprite* m_focusRoot = nullptr;      // the root whose focus pointer names this element
    char** m_handlers = nullptr;             // owned names, one per handler id
    SpriteFont* m_font = nullptr;            // owned; null until a font attribute is set
    char* m_css = nullptr;                   // owned inline style text, or null
    CanvasRect m_designRect{};               // as written in the page, in page units
    float m_fractions[4]{};        // cut off x, y, w, h when the design rectangle was scaled
    KeyList* m_keyList = nullptr;  // key-navigation node (on a root: the navigation root)
    uint32_t m_flags2 = kSpriteDefaultFlags2;  // kSprite* second-word bits
    int64_t m_toleranceX = 0;                  // "critical-section" tolerances
    int64_t m_toleranceY = 0;
    // The application the element counts for (app_ledger.h): the current
    // one when it was made; kAppReleased once its page was released.
    int32_t m_app = kAppReleased;
    // The bytes of the texts the element holds (labels', buttons' and other
    // shown texts, from markup or script), charged to its application.
    AppCharge m_textCharge;
    uint8_t m_depth : 4;  // depth in the tree, wrapping after 15
    // Set by a constructor whose part (a copy, a record) could not be made:
    // the element is not whole (IsWhole) and is deleted unused.
    bool m_partMissing = false;

protected:
    // SetProperty and GetProperty with the attribute tables walked from a
    // given class up (the element's own class, GetClassInfo(), for those two).
    int SetPropertyFrom(const SpriteClassNode* first, const char* name, const char* value,
                        int apply);
    SpritePropertyValue GetPropertyFrom(const SpriteClassNode* first, const char* name, int flag);

private:
    CBaseSprite* m_lastChild = nullptr;   // the last child when it was linked, if still last
    CBaseSprite* m_tickParent = nullptr;  // the parent whose count includes this subtree
    int32_t m_tickCount = 0;              // frame askers in the subtree
    uint8_t m_tickReasons = 0;            // TickReason bits
    uint8_t m_extentState = 1;            // DrawnExtent bits (base_sprite_draw.cpp); 1: out of date
    int32_t m_childExtent[4]{};           // the children's drawn extent: left, top, right, bottom
    uint64_t m_childChanges = 0;          // see ChildChanges()

    // The element's own drawing: 1 with its extent, 0 when it may draw anywhere.
    int OwnDrawnExtent(CanvasRect* extent);
    // Brings the children's kept extent up to date (and theirs on the way).
    void UpdateChildExtent();

    // Stops a running effect without finishing it: the clipping flag comes
    // back, a hide effect's element is hidden, the offsets return to 0.
    void AbandonEffect();
    // Sets the depth of the subtree (this element's first) and, when the
    // element moved, forgets the page pointers the subtree had cached.
    void PropagateDepth(uint8_t depth, bool moved);
    // Forgets the page pointers the subtree cached (its own ones stay).
    void ForgetCachedPageObjects();
    // Links the child after prev (null: first); the list must not hold it.
    void LinkChildAfter(CBaseSprite* prev, CBaseSprite* child);
    // The last child, from the remembered one while it is still last.
    CBaseSprite* TailChild();
    // The bookkeeping of a child leaving the list (its links are the caller's).
    void ForgetChild(CBaseSprite* child);
    // Moves the parent's count of child changes (see ChildChanges()).
    void NoticeToParent();
    // Adds delta to this element's count of frame askers and its ancestors'.
    void AddTickCount(int32_t delta);
    // Sets the reasons that follow the element base's own state (handler,
    // effect record, animation controller).
    void UpdateBaseTickReasons();
    // Common step of AddChild and InsertChildAt: refuse a cycle or a tree
    // too deep, unlink from another parent. False when the child may not be
    // added (it is then left where it was).
    bool PrepareNewChild(CBaseSprite* child);
    bool HasChild(const CBaseSprite* child) const;
    // Whether this element is other or one of its ancestors.
    bool IsSelfOrAncestorOf(const CBaseSprite* other) const;
    // Clears the element's entries among the running handlers (it is going).
    void ForgetRunningHandlers();
    // The handler names' table, made empty when there is none; null when
    // out of memory.
    char** EnsureHandlerTable();
    // One handler call through one of the script host's call forms.
    template <class Call, class... Args>
    int CallThrough(int id, Call call, int fallback, Args... args);
};
