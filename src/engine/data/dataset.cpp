/*
 * Holds parsed data as records, each a CPtrArray of key/value pairs. A pair's key is an owned
 * Mem_Alloc text, and its value is either such a text or, under the key "dataset", a nested
 * CDataSet. LoadJsonMetered finds the member of a JSON object whose key matches the name
 * case-insensitively. LoadMember then stores that member as a nested dataset in the last record,
 * with one nested record per array element and that element's string members flattened in. A
 * WorkMeter is charged for each value read and for the bytes each record and pair keep; when it
 * refuses, loading stops with false and keeps what was already added.
 */
#include "engine/data/dataset.h"

#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/json/json.h"
#include "platform/text/str.h"

namespace {

// Grow step of records and pair lists, in bytes.
constexpr int64_t kListGrowStep = 128;

constexpr char kNestedKey[] = "dataset";

}  // namespace

// The pair takes ownership of both texts; the other constructor takes ownership of the nested set.
CKeyValuePair::CKeyValuePair(char* key, char* value) : m_key(key), m_value(value), m_nested(false) {}

CKeyValuePair::CKeyValuePair(char* key, CDataSet* nested)
    : m_key(key), m_value(nested), m_nested(true) {}

// m_nested decides whether the value is deleted as a dataset or freed as a text.
CKeyValuePair::~CKeyValuePair() {
    if (m_nested) {
        delete static_cast<CDataSet*>(m_value);
    } else {
        Mem_Free(m_value);
    }
    Mem_Free(m_key);
}

CDataSet::CDataSet() : m_name(nullptr), m_records(kListGrowStep) {}

// Every pair of every record is deleted, then the record lists, from last to first.
CDataSet::~CDataSet() {
    for (int64_t r = m_records.GetSize() - 1; r >= 0; --r) {
        auto* record = static_cast<CPtrArray*>(m_records.GetAt(r));
        for (int64_t i = record->GetSize() - 1; i >= 0; --i)
            delete static_cast<CKeyValuePair*>(record->GetAt(i));
        delete record;
    }
    Mem_Free(m_name);
}

// An Add result of 0 or less counts as failure, and the new list is deleted so nothing leaks.
int CDataSet::AddRecord() {
    auto* record = new CPtrArray(kListGrowStep);
    if (!record) return 0;
    if (m_records.Add(record) <= 0) {
        delete record;
        return 0;
    }
    return 1;
}

int64_t CDataSet::GetRecordCount() const { return m_records.GetSize(); }

// -1 names the last record: with 3 records it becomes 2, and with none it becomes -1 and yields
// null.
CPtrArray* CDataSet::RecordAt(int64_t record) const {
    if (record == -1) record = m_records.GetSize() - 1;
    if (record < 0 || record >= m_records.GetSize()) return nullptr;
    return static_cast<CPtrArray*>(m_records.GetAt(record));
}

CPtrArray* CDataSet::GetRecord(int64_t record) const { return RecordAt(record); }

// Ownership of the pair passes in every case: on failure it is deleted here.
int CDataSet::AppendPair(CKeyValuePair* pair, int64_t record) {
    CPtrArray* list = RecordAt(record);
    if (!list || list->Add(pair) <= 0) {
        delete pair;
        return 0;
    }
    return 1;
}

// Key and value are freed on every failure, so the caller gives up both either way, including when
// a Str_Dup result passed in is null.
int CDataSet::AddPair(char* key, char* value, int64_t record) {
    if (!key || !value || !RecordAt(record)) {
        Mem_Free(key);
        Mem_Free(value);
        return 0;
    }
    auto* pair = new CKeyValuePair(key, value);
    if (!pair) {
        Mem_Free(key);
        Mem_Free(value);
        return 0;
    }
    return AppendPair(pair, record);
}

int CDataSet::AddDataSet(CDataSet* nested, int64_t record) {
    // The key is copied before the checks, so each failure branch frees it along with the nested
    // set.
    char* key = Str_Dup(kNestedKey);
    if (!nested || !key || !RecordAt(record)) {
        Mem_Free(key);
        delete nested;
        return 0;
    }
    auto* pair = new CKeyValuePair(key, nested);
    if (!pair) {
        Mem_Free(key);
        delete nested;
        return 0;
    }
    return AppendPair(pair, record);
}

// The search runs from the newest pair back, so a later duplicate key hides an earlier one. The
// value returned is the raw pointer, a text or a dataset.
void* CDataSet::Find(const char* key, int64_t record) const {
    CPtrArray* list = RecordAt(record);
    if (!key || !list) return nullptr;
    for (int64_t i = list->GetSize() - 1; i >= 0; --i) {
        auto* pair = static_cast<CKeyValuePair*>(list->GetAt(i));
        if (Str_Cmp(pair->GetKey(), key) == 0) return pair->GetValue();
    }
    return nullptr;
}

// Only the last record is searched, newest pair first.
CDataSet* CDataSet::GetNested() const {
    CPtrArray* list = RecordAt(-1);
    if (!list) return nullptr;
    for (int64_t i = list->GetSize() - 1; i >= 0; --i) {
        auto* pair = static_cast<CKeyValuePair*>(list->GetAt(i));
        if (Str_Cmp(pair->GetKey(), kNestedKey) == 0) return pair->GetDataSet();
    }
    return nullptr;
}

namespace {

// What a record and a pair take besides their texts (their objects, their
// slots in the lists, the first block of a record's list), and what reading
// a value costs in a meter's units besides the bytes it copies.
constexpr uint64_t kRecordBytes = sizeof(CPtrArray) + kListGrowStep + sizeof(void*);
// Covers the pair object and its pointer slot in the record list.
constexpr uint64_t kPairBytes = sizeof(CKeyValuePair) + sizeof(void*);
// Flat charge per value read, on top of any bytes it copies.
constexpr uint64_t kValueUnits = 64;

// Appends the string members of an object to the dataset's last record;
// object members are read the same way, so nested objects are flattened.
// Numbers, booleans, nulls and arrays add nothing. false once the meter
// stopped the reading.
bool AddStrings(CDataSet* set, const JsonItem* object, const WorkMeter* meter) {
    for (const JsonItem* m = object->child; m; m = m->next) {
        int type = Json_GetType(m);
        if (type == kJsonString) {
            if (!m->key || !m->string) continue;
            // The +2 counts both terminators. Example: key "id" and value "42" give 6, so the step
            // charges 70 units and kPairBytes + 6 bytes.
            const uint64_t texts = static_cast<uint64_t>(Str_Len(m->key) + Str_Len(m->string)) + 2;
            if (!WorkMeter_Step(meter, kValueUnits + texts, static_cast<int64_t>(kPairBytes + texts)))
                return false;
            set->AddPair(Str_Dup(m->key), Str_Dup(m->string));
        } else if (type == kJsonObject) {
            // Parsed trees are bounded in depth.
            if (!AddStrings(set, m, meter)) return false;
        } else if (!WorkMeter_Step(meter, kValueUnits, 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Allocation failures end the load with true; only a meter refusal answers false. The nested set
// is added even when the member is not an array, leaving it empty. A non-object element still gets
// an empty record.
bool CDataSet::LoadMember(const JsonItem* member, const WorkMeter* meter) {
    auto* nested = new CDataSet();
    if (!nested) return true;
    if (GetRecordCount() == 0) AddRecord();
    if (!AddDataSet(nested)) return true;
    if (Json_GetType(member) != kJsonArray) return true;
    for (const JsonItem* element = member->child; element; element = element->next) {
        if (!WorkMeter_Step(meter, kValueUnits, static_cast<int64_t>(kRecordBytes))) return false;
        if (!nested->AddRecord()) return true;
        if (Json_GetType(element) == kJsonObject && !AddStrings(nested, element, meter))
            return false;
    }
    return true;
}

void CDataSet::LoadJson(const JsonItem* tree, const char* name) {
    LoadJsonMetered(tree, name, nullptr);
}

// A null tree leaves the name unchanged; otherwise the name is replaced even when the tree is not
// an object or the name is null.
bool CDataSet::LoadJsonMetered(const JsonItem* tree, const char* name, const WorkMeter* meter) {
    if (!tree) return true;
    Mem_Free(m_name);
    m_name = name ? Str_Dup(name) : nullptr;
    if (Json_GetType(tree) != kJsonObject || !name) return true;
    for (const JsonItem* m = tree->child; m; m = m->next) {
        // Each member examined costs the flat value charge, matched or not.
        if (!WorkMeter_Step(meter, kValueUnits, 0)) return false;
        // Only the first matching member is loaded; later ones with the same name are ignored.
        if (m->key && Str_ICmp(m->key, name) == 0) return LoadMember(m, meter);
    }
    return true;
}
