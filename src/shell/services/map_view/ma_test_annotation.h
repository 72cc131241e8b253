#pragma once
// One place shown on the map: where it is, the title and subtitle its
// callout would show, and what the page gave with it. It cannot be dragged.
#include <string>

#include "shell/services/map_view/map_geometry.h"

struct MATestAnnotation {
    MapCoordinate annCoord;
    std::string annTitle;
    std::string annSubTitle;
    std::string company;
    std::string major;
    std::string returnId;

    MapCoordinate coordinate() const { return annCoord; }
    const std::string& title() const { return annTitle; }
    const std::string& subtitle() const { return annSubTitle; }
    // The map view may not move it.
    void setCoordinate(const MapCoordinate&) {}
};
