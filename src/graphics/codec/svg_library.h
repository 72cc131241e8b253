#pragma once
// Opens librsvg and cairo before an SVG picture is decoded; false, said once
// with the reason, when they cannot be loaded (SVG pictures then fail to
// decode as a broken picture does).
bool SvgLibrary_Load();
