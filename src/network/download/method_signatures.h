#pragma once
// The declared parameter types and directions of the transfer components'
// methods, as GetParamTypes hands them out: one text of type letters and
// one of directions per method ("1" long, "2" int, "4" bytes, "5" UTF-16,
// "6" object, "7" UTF-8; "i" read from the caller, "o" written back).
#include <cstdint>

#include "platform/component/variant.h"

struct MethodSignature {
    const char* types;
    const char* directions;
};

constexpr int kSignatureMaxParams = 16;

class CSignatureTable {
public:
    // The rows stay the caller's (a static table); count rows.
    CSignatureTable(const MethodSignature* rows, int count);
    ~CSignatureTable();
    CSignatureTable(const CSignatureTable&) = delete;
    CSignatureTable& operator=(const CSignatureTable&) = delete;

    // The component callback's work: 1 with the lists, 0 for an unknown id.
    int Get(int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
            _tagVARIANT* result) const;

private:
    int m_count;
    _tagVARIANT* m_values;    // m_count x kSignatureMaxParams types, then directions
    _tagDISPPARAMS* m_lists;  // m_count type lists, then m_count direction lists
};
