// fuzz-layer: engine
// Template data and placeholder filling: the input is JSON data, a NUL, and
// an item template in markup. The dataset named "list" is read from the
// data; every record fills a copy of the template, whose $(key) placeholders
// take the record's texts; the copies are built as elements of a page and
// destroyed again. A filled copy has exactly the template's elements and
// attributes, and nothing of the page outlives it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/data/dataset.h"
#include "engine/data/template.h"
#include "engine/page/page_loader.h"
#include "engine/page/tag_registry.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/json/json.h"
#include "platform/xml/xml.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"

namespace {

// Elements and attributes of a tree, as a count.
int64_t Shape(mxml_node_t* top) {
    int64_t shape = 0;
    for (mxml_node_t* n = top; n; n = mxmlWalkNext(n, top, MXML_DESCEND))
        if (mxmlGetType(n) == MXML_ELEMENT) shape += 1000 + mxmlElementGetAttrCount(n);
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    static CEngineState* engine = [] {
        CEngineState* state = CEngineState::GetInstance();
        state->m_screenRect = CanvasRect{0, 0, 480, 800};
        RegisterSpriteClasses(RegisterSpriteClass);
        return state;
    }();
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string json = input.substr(0, split);
    std::string markup = split == std::string::npos ? "<item/>" : input.substr(split + 1);

    JsonItem* tree = Json_Parse(json.c_str());
    CDataSet dataset;
    dataset.LoadJson(tree, "list");
    mxml_node_t* plate = Xml_ParseBuffer(
        nullptr, markup.data(), static_cast<int64_t>(markup.size()), nullptr, nullptr, nullptr);
    if (plate && mxmlGetType(plate) == MXML_ELEMENT) {
        const int64_t shape = Shape(plate);
        if (CDataSet* records = dataset.GetNested()) {
            for (int64_t r = 0; r < records->GetRecordCount() && r < 64; ++r) {
                mxml_node_t* copy = ExpandTemplate(plate, records->GetRecord(r));
                if (!copy) continue;
                if (Shape(copy) != shape) __builtin_trap();
                Mem_Free(Xml_SaveString(copy, nullptr, nullptr));
                mxmlDelete(copy);
            }
        }
        // The same through the page: a plate element filled from the dataset.
        CBaseSprite* root = CBaseSprite::Create(engine);
        root->m_flags2 |= kSpritePageRoot;
        CBaseSprite* list = root->AddChild(CBaseSprite::Create(engine));
        list->SetXmlSource(Xml_CloneTree(plate), nullptr, nullptr);
        ApplyDataset(list, &dataset);
        delete root;
        if (engine->m_liveSprites && engine->m_liveSprites->GetCount() != 0) __builtin_trap();
    }
    if (plate) mxmlDelete(plate);
    Json_Delete(tree);
    return 0;
}
