// fuzz-layer: shell
// Texts the shell reads back or receives: its JSON reader (store files a user
// could edit; bounded nesting and size) with the quote/read round trip, and
// the contact picker's "name,number;" list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/mem.h"
#include "platform/port/port_request.h"
#include "platform/text/str.h"
#include "shell/start/shell_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ShellJsonValue value;
    if (ShellJson_Parse(text, &value) && value.kind == ShellJsonValue::kString) {
        ShellJsonValue again;
        if (!ShellJson_Parse(ShellJson_Quote(value.text), &again) || again.text != value.text)
            std::abort();
    }
    ShellJsonValue quoted;
    if (text.find('\0') == std::string::npos &&
        (!ShellJson_Parse(ShellJson_Quote(text), &quoted) || quoted.text != text))
        std::abort();

    MemPtr<WChar> wide(Str_Utf8ToWDup(text.c_str()));
    ContactEntry* list = Contacts_ParseList(wide.get());
    int64_t units = 0;
    for (ContactEntry* e = list; e; e = e->next) units += WStr_Len(e->name) + WStr_Len(e->number);
    if (units > WStr_Len(wide.get())) std::abort();
    Contacts_FreeList(list);
    return 0;
}
