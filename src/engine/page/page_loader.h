#pragma once
// The page loader: page markup (a file, a cached network page or a text)
// becomes a tree of elements under a page root. The header runs first
// (script files, style sheets, the inline script, inline styles), then the
// body's attributes and design resolution configure the root, and the body's
// children are built through the tag registry with every element's build
// protocol (hooks, attributes, style sheet, children).
//
// Results: 1 built, 2 pending (a fetch was started and the observer will
// call again when it has arrived), 0 failed.
#include <mxml.h>

#include <cstdint>

class CBaseSprite;
class CToy;

// Where the header step reports that the files it fetched have arrived:
// kind '6' sends the observer a component message with the event id. The
// require observer copies this record.
struct PageBuildTarget {
    int64_t kind;
    CToy* observer;
    int64_t eventId;
};
constexpr int64_t kPageTargetMessage = '6';

// The most header files one page may fetch at once (the require observer's
// slots); a page that needs more fails.
constexpr int kPageMaxFetchedHeaderFiles = 32;

// Loads the page of a URL (UTF-8): a virtual path, or an "http://" address
// taken from the network cache or fetched (then 2, and the page observer
// loads it again on arrival). *root receives the new page root on 1 and
// null otherwise. value: handed to the page observer; observer: the one
// that loads the page again (null: one is made here).
int LoadPage(CBaseSprite** root, const char* url, const char* data, void* value, CToy* observer);
// Reads the markup file at a virtual path (UTF-8) into an existing element,
// which takes the path as its name and the path's folder as its data text.
int LoadPageFile(CBaseSprite* root, const char* path, const char* data,
                 const PageBuildTarget* target);
// Parses markup text into an existing element.
int LoadPageText(CBaseSprite* root, const char* text, const PageBuildTarget* target);
// Builds parsed markup into the root: header, body attributes, children.
// file names the markup's file in the host's notes about it (null: markup
// handed in).
int BuildPage(CBaseSprite* root, mxml_node_t* markup, const char* data,
              const PageBuildTarget* target, const char* file = nullptr);
// How many builds stopped at the element bound so far (element nodes left
// unbuilt because the application holds as many elements as it may): a build
// that changes it made only part of its markup. A page so cut fails to load,
// and a page of the history (no target, or its page observer's) logs why.
int64_t PageBuild_Cuts();
// Runs a page header: 1 done, 2 header files are being fetched, 0 failed
// (the page's script host and style sheet are then gone again).
int LoadPageHeader(CBaseSprite* root, mxml_node_t* header, const char* data,
                   const PageBuildTarget* target);
// Builds the element nodes of a sibling chain as children of parent: the
// number of elements made (nested ones included), 0 when the parent's
// PreBuildChildren or BuildChildrenFinished vetoed (what this call built is
// then gone again) or there is no parent to build into.
int BuildChildren(CBaseSprite* parent, mxml_node_t* first);

// Calls back for each child of the element in order and, with recursive,
// for their descendants depth first; stops at the first callback that
// answers 0 (result 0), else 1 (also for a null element).
using SpriteWalkFn = int (*)(CBaseSprite* element, void* user);
// The element after e in that walk of top's subtree (top itself excluded),
// or null at the end; without recursive, only top's children.
CBaseSprite* WalkSprites_Next(CBaseSprite* e, CBaseSprite* top, int recursive);
int WalkSprites(CBaseSprite* element, SpriteWalkFn callback, void* user, int recursive);
// Writes the element tree as XML to a file (UTF-8 virtual path); 1, or 0
// when it cannot be written. A null path writes nothing and answers 1.
int TraceSpriteTree(CBaseSprite* root, const char* path);
