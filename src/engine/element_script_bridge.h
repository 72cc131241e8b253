#pragma once
// Joins elements and page scripts at start-up. Elements call their page's
// script functions through the element base's script table, and the script
// host reaches elements (deleting removed ones, page units, module paths)
// through its service table; both are filled here from the two sides,
// which live in different layers. The host's error reporting stays as the
// engine object set it.
void ElementScriptBridge_Install();
