#pragma once
// Shared by the XML files; not for other callers.
#include <mxml.h>

#include <cstdint>

#include "platform/base/work_meter.h"

// Routes Mini-XML's error messages (per thread) to nowhere, so the library
// never writes to stderr.
void XmlInternal_Quiet();

// Xml_ParseBuffer told to a meter as Xml_ParseBufferMetered is (may be null).
mxml_node_t* XmlInternal_ParseMetered(mxml_node_t* parent, const char* data, int64_t length,
                                      mxml_load_cb_t type, mxml_sax_cb_t sax, void* saxData,
                                      const WorkMeter* meter);
