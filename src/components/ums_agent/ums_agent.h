#pragma once
// The "UmsAgent" component: usage reports. Every method hands its arguments
// to the usage-report bridge, a stub that does nothing here, and answers 1.
// The class keeps no object (its handle is the value 1).
//
//   0 "SendEvent"               two UTF-8 texts
//   1 "SendError"               UTF-8 text
//   2 "SetDefaultReportPolicy"  long
//   3 "OnActivate"              two UTF-8 texts
//   4 "OnDeactivate"            nothing

// Registers the class (static, "This is a UmsAgent addin", "1.0.0"); 1.
int RegisterUmsAgentComponent();
