#pragma once
// Start-up of the element classes above the element base: installs the
// factory of every composite and special element class in the element class
// table, in place of the element base's stand-ins (the basic elements carry
// their factories in their own rows). Every host calls it once before the
// engine builds a page: the launcher, the tests and the fuzz targets that
// build pages, so none of them silently runs with stand-ins. Calling it
// again changes nothing. Main thread only.

// 1.
int ElementClasses_Register();
