// The page's component observer: a "Vestrel_CommObserver" object bound to the
// page root, through which network answers reach the page.
#include "engine/script/script.h"
#include "platform/component/component.h"

namespace {
ObserverGoneHook g_goneHook = nullptr;
const WChar kObserverClass[] = u"Vestrel_CommObserver";
const WChar kBindMethod[] = u"BindSprite";
}  // namespace

void ScriptObserver_SetGoneHook(ObserverGoneHook hook) { g_goneHook = hook; }

CPluginObserver::CPluginObserver(CBaseSprite* page) : m_object(nullptr) {
    CToy* object = nullptr;
    if (!Component_CreateObject(kObserverClass, nullptr, &object) || !object) return;
    int64_t method = -1;
    if (!Component_GetIDsOfNames(object, kBindMethod, 1, &method) || method < 0) {
        // Without its method the object could never be bound.
        Component_ReleaseObject(object);
        return;
    }
    _tagVARIANT value;
    Variant_SetObject(&value, page);
    _tagDISPPARAMS params{1, &value};
    _tagVARIANT result;
    Variant_Clear(&result);
    Component_Invoke(object, method, &params, &result);
    m_object = object;
}

CPluginObserver::~CPluginObserver() {
    // The page's commands still queued go with it.
    if (m_object && g_goneHook) g_goneHook(m_object);
    if (m_object) Component_ReleaseObject(m_object);
    m_object = nullptr;
}

CToy* CScript::GetPluginObserver() const {
    return m_pageObserver ? m_pageObserver->m_object : nullptr;
}

int CScript::CreatePluginObserver() {
    if (!m_pageObserver) m_pageObserver = new CPluginObserver(m_ownerPage);
    // One whose component the ceiling refused is no observer: it is made
    // again when asked for again, once there is room.
    if (m_pageObserver && !m_pageObserver->m_object) {
        delete m_pageObserver;
        m_pageObserver = nullptr;
    }
    return 1;
}
