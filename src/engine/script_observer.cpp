// The page's component observer.
#include "engine/script.h"

// The sprite argument is ignored, and the observed object starts out null.
CPluginObserver::CPluginObserver(CBaseSprite*) : m_object(nullptr) {}

CPluginObserver::~CPluginObserver() = default;

CToy* CScript::GetPluginObserver() const {
    return m_pageObserver ? m_pageObserver->m_object : nullptr;
}

// Creates the observer only once, so repeated calls keep the first one; always returns 1.
int CScript::CreatePluginObserver() {
    if (!m_pageObserver) m_pageObserver = new CPluginObserver(m_ownerPage);
    return 1;
}
