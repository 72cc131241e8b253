#pragma once
// Root of the engine's objects that belong to one engine: the canvas, every
// element and the other per-engine objects keep the engine they were made
// for. The engine is seen here through its state record; the engine layer
// turns it back into the full engine object where it needs more.
#include "platform/base/base_class.h"

class CEngineState;

class CBaseObject : public BaseClass {
public:
    explicit CBaseObject(CEngineState* engine) : m_engine(engine) {}
    ~CBaseObject() override = default;

    CEngineState* GetEngine() const { return m_engine; }

protected:
    // Stored by the constructor and never changed.
    CEngineState* m_engine;
};
