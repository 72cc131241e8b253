#pragma once
// Named key/value stores that pages share: numbers, integers, texts and
// script table copies under text keys, with an XML file form
// ("Root" / "List" / "Item" with "name" and "value") for loading and saving.
// A store lives from its first Acquire to its last Release, or to the end of
// the store set.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

class CHashTable;
class LuaTableData;

// What stores may hold. They outlive the pages that fill them, and the
// applications too, so they are bounded on their own rather than by a page's
// memory ceiling: one text or table copy at most 8 MB, and the keys and values
// that one application has put into the stores at most 64 MB. Each
// application has its own 64 MB, so one that fills its share leaves the next
// one (StartAPP) all of its own. Stores keep settings and small records; no
// page comes near either.
constexpr uint64_t kRegisterValueBytes = uint64_t{8} << 20;
constexpr uint64_t kRegisterApplicationBytes = uint64_t{64} << 20;
// A store file is at most as long as any whole-file read (kFileReadAllBytes),
// and a save writes no longer file, so whatever a save wrote a load reads
// back. A load takes the items as they are read: no tree of the file is ever
// held.
constexpr int64_t kRegisterFileBytes = int64_t{16} << 20;

// What one application (by the current application's name; no application
// is the empty name) holds in the stores.
struct RegisterAccount;

struct RegisterValue {
    enum : int64_t { kNone = 0, kNumber = 1, kInteger = 2, kText = 3, kTable = 4 };
    int64_t type;
    union {
        double number;
        int64_t integer;
        char* text;  // private copy (Mem_Alloc), or null
        LuaTableData* table;
    } value;
    // A text's bytes, without the 0 byte kept after them: a text may hold
    // 0 bytes of its own.
    uint64_t length;
    // What the record and its key take, counted while the record lives.
    uint64_t slotBytes;
    // The application the record and its value are counted to: the one that
    // set the value last.
    RegisterAccount* account;
};

class RegisterStore : public BaseClass {
public:
    RegisterStore();
    ~RegisterStore() override;
    RegisterStore(const RegisterStore&) = delete;
    RegisterStore& operator=(const RegisterStore&) = delete;

    int64_t m_holders;
    CHashTable* m_values;  // key text -> RegisterValue*
    // The real path of a file that was there but did not load whole into
    // this store (null: none). Until the page changes the store or a load of
    // that file succeeds, the store holds nothing of the file, so a save over
    // it would only lose what the file held; such a save writes nothing.
    WChar* m_unloadedFile;
};

// The engine-wide set of stores by name, created on first use.
CHashTable* GetRegisterStoreSet();
// Frees every store and the set (the store module's exit).
void FreeRegisterStoreSet();

// The store of that name (null: the empty name), created empty when missing.
// *existed (when given): 1 when it existed, 0 when it was made. Each call
// counts one holder. Null when out of memory.
RegisterStore* RegisterStoreSet_Acquire(const char* name, int* existed);
// Whether a store of that name is in the set now (null: ""), without
// acquiring it.
bool RegisterStoreSet_Has(const char* name);
// Drops one holder; the store is freed when none is left.
void RegisterStoreSet_Release(const char* name);
// Every number and integer value of every store becomes its text form.
void RegisterStoreSet_Trace(CHashTable* set);

// Setters. A null store or key does nothing (the getters then answer 0 or
// null).
double RegisterStore_SetNumber(RegisterStore* store, const char* key, double value);
int64_t RegisterStore_SetInteger(RegisterStore* store, const char* key, int64_t value);
// The same, answering whether the value is stored: false for a null store or
// key, and for a new key whose record found no memory or no room (the store
// is then as it was: the key stays missing). A key that has a record takes
// the value without allocating anything.
bool RegisterStore_PutNumber(RegisterStore* store, const char* key, double value);
bool RegisterStore_PutInteger(RegisterStore* store, const char* key, int64_t value);
// 1, or 0 for a null store or key, no memory or no room (RegisterStore_Room).
// A null text is kept as none. SetBytes keeps length bytes of text, 0 bytes
// among them; SetString the text up to its first 0 byte.
int RegisterStore_SetBytes(RegisterStore* store, const char* key, const char* text,
                           uint64_t length);
int RegisterStore_SetString(RegisterStore* store, const char* key, const char* text);
// The store owns the table from now on and answers the table it replaced,
// which the caller frees, or null. With a null store or key, or without room
// for the table's bytes (LuaTableData::bytes), the store takes nothing and
// answers the table itself back.
LuaTableData* RegisterStore_SetTable(RegisterStore* store, const char* key, LuaTableData* table);
// Whether a value of that many bytes fits under the key: at most
// kRegisterValueBytes, and what the current application holds (with the
// key's record when it is new or another application's) stays within
// kRegisterApplicationBytes once the key's present value has gone. A setter
// that finds no room for a new key stores nothing.
bool RegisterStore_Room(RegisterStore* store, const char* key, uint64_t bytes);
// Sets count keys to texts (a null text: none; lengths[i] bytes of text i,
// or with lengths null each text up to its first 0 byte), in order, all or
// none: 1, or
// 0 with the store as it was when one of the texts is past
// kRegisterValueBytes or all of them do not fit in what the current
// application may hold. (Without memory part way, 0 with the keys before
// that point set.)
int RegisterStore_SetTexts(RegisterStore* store, char* const* keys, char* const* texts,
                           const uint64_t* lengths, int64_t count);
// The bytes that the keys and values of every store hold, and those of the
// current application.
uint64_t RegisterStoreSet_Bytes();
uint64_t RegisterStoreSet_ApplicationBytes();

// What a new key's record takes in memory besides its value: what a setter
// asks room for before it makes one.
uint64_t RegisterStore_RecordBytes(const char* key);
// The kind of the key's value (RegisterValue::kNone for a missing key).
int64_t RegisterStore_GetType(RegisterStore* store, const char* key);

// Getters. A number reads as an integer truncated toward zero, an integer as
// a number, a text by the decimal number it begins with.
double RegisterStore_GetNumber(RegisterStore* store, const char* key);
int64_t RegisterStore_GetInteger(RegisterStore* store, const char* key);
// A number or integer is formatted ("%f", or a decimal integer) and kept as
// text from then on. Null for a missing key and for a table, and for a
// number whose text finds no memory (it stays a number). The text stays the
// store's, with a 0 byte after its length bytes (*length, when asked).
const char* RegisterStore_GetString(RegisterStore* store, const char* key,
                                    uint64_t* length = nullptr);
// The table (still the store's), or null.
LuaTableData* RegisterStore_GetTable(RegisterStore* store, const char* key);

// 1 (also for a missing key); 0 for a null store or key.
int RegisterStore_Remove(RegisterStore* store, const char* key);
int RegisterStore_Clear(RegisterStore* store);

// Every "Item" with a non-empty "name" among the children of the file's first
// "List" of its first "Root" becomes a text value (no "value": none); names
// and values in "nameBase64" / "valueBase64" are decoded. 1, or 0 when the
// file cannot be read or lacks "Root", "List" or an "Item". The file is taken
// whole or not at all: one longer than kRegisterFileBytes, one that does not
// parse, one whose values do not all fit (RegisterStore_SetTexts) and a load
// that runs past the call's time leave the store as it was and answer 0.
// The file itself is never touched, and a later save of the unchanged store
// over it writes nothing (RegisterStore::m_unloadedFile).
int RegisterStore_Load(RegisterStore* store, const WChar* path);
// Writes every value that is not a table and whose key is not empty, in the
// store's table order, each as text; a key or value that XML cannot carry as
// it is (control bytes, 0 bytes, text that is not UTF-8) is written in Base64, so any
// text comes back identical. The file is replaced through a temporary file,
// so a failure keeps the old one. 1, or 0 (also for the file that did not load
// into the unchanged store, and for a store whose file would be longer than
// kRegisterFileBytes: the old file stays).
int RegisterStore_Save(RegisterStore* store, const WChar* path);
// What a save came to.
enum class RegisterSaveOutcome {
    kSaved,
    // Nothing to write, the old file kept as it is: a null store or path, a
    // path outside the root, the file that did not load into the unchanged
    // store, a file that would pass kRegisterFileBytes.
    kKept,
    kNoMemory,    // the file's text found no memory; the old file kept
    kNotWritten,  // the file system refused the file; the old file kept
};
// RegisterStore_Save with its outcome; for kNotWritten *error (may be null)
// receives the system's reason (an errno value), else 0.
RegisterSaveOutcome RegisterStore_SaveAs(RegisterStore* store, const WChar* path, int* error);
