#pragma once
// Datasets: the record lists that fill page templates. A dataset is a named
// list of records, each record a list of key/value text pairs in insertion
// order. Read from JSON for a name N, a dataset holds one record with the
// pair {"dataset" -> nested dataset}, and the nested dataset holds one
// record per element of the array found under N.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/containers/array.h"

struct JsonItem;
struct WorkMeter;
class CDataSet;

// One pair. The value is text, or, for a pair made with a nested dataset,
// that dataset, which the pair owns. Which one it holds is recorded in the
// pair itself, so a text that arrived under the key "dataset" stays text.
class CKeyValuePair : public BaseClass {
public:
    // Takes ownership of both blocks (Mem_Alloc'ed).
    CKeyValuePair(char* key, char* value);
    // Takes ownership of the key and the nested dataset.
    CKeyValuePair(char* key, CDataSet* nested);
    ~CKeyValuePair() override;
    CKeyValuePair(const CKeyValuePair&) = delete;
    CKeyValuePair& operator=(const CKeyValuePair&) = delete;

    const char* GetKey() const { return m_key; }
    // The text value; null for a nested dataset.
    const char* GetText() const { return m_nested ? nullptr : static_cast<const char*>(m_value); }
    // The nested dataset; null for a text value.
    CDataSet* GetDataSet() const { return m_nested ? static_cast<CDataSet*>(m_value) : nullptr; }
    // The value as stored: the text or the nested dataset.
    void* GetValue() const { return m_value; }

private:
    char* m_key;
    void* m_value;
    bool m_nested;
};

class CDataSet : public BaseClass {
public:
    CDataSet();
    // Deletes every record, last first, each pair of a record last first,
    // then frees the name.
    ~CDataSet() override;
    CDataSet(const CDataSet&) = delete;
    CDataSet& operator=(const CDataSet&) = delete;

    // Copies the name and, when the tree's root is an object, reads the
    // records of its first member whose key equals the name ignoring ASCII
    // case. A null tree does nothing; any other root leaves the dataset
    // empty.
    void LoadJson(const JsonItem* tree, const char* name);
    // The same, telling the meter (may be null) of the work and of the memory
    // the records take as they are read: a tree of a million values makes a
    // million pairs. false when the meter stopped the reading (the records
    // read so far stay; the caller deletes the dataset).
    bool LoadJsonMetered(const JsonItem* tree, const char* name, const WorkMeter* meter);
    // Appends an empty record; 1, or 0 when memory ran out.
    int AddRecord();
    int64_t GetRecordCount() const;
    // Appends a pair to the record (-1: the last one), taking ownership of
    // both blocks; without key or value, or outside the records, nothing is
    // stored and both are freed. 1 stored, 0 not.
    int AddPair(char* key, char* value, int64_t record = -1);
    // Appends {"dataset" -> nested} to the record; the nested dataset is
    // deleted when it cannot be stored. 1 stored, 0 not.
    int AddDataSet(CDataSet* nested, int64_t record = -1);
    // The value of the last pair of the record whose key equals key exactly:
    // a text, or a nested dataset for the pair made by AddDataSet. Null
    // when there is none or the record does not exist.
    void* Find(const char* key, int64_t record = -1) const;
    // The records as lists of CKeyValuePair pointers; null outside.
    CPtrArray* GetRecord(int64_t record) const;
    // The nested dataset stored under "dataset" in the last record, or null.
    CDataSet* GetNested() const;
    const char* GetName() const { return m_name; }

private:
    CPtrArray* RecordAt(int64_t record) const;
    int AppendPair(CKeyValuePair* pair, int64_t record);
    bool LoadMember(const JsonItem* member, const WorkMeter* meter);

    char* m_name;
    CPtrArray m_records;  // of CPtrArray*, each of CKeyValuePair*
};
