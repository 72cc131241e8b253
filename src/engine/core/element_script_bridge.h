#pragma once
// Joins elements and page scripts at start-up: elements call their page's
// script functions through the element base's script table, which is
// filled here with the script host's call forms, and the script host maps
// "file://" script paths through MapModulePath. The host's other services
// stay as the engine object set them, so this runs after it set them.
void ElementScriptBridge_Install();
