// --show-geometry --json: each disk's part of the document.
#pragma once

#include <nlohmann/json.hpp>

// An array: one object for each disk named, in order (see tessark.1).
nlohmann::ordered_json HostGeometryJson();
