#pragma once
// The pieces a chunk of script text is handed to the interpreter's parser in,
// and what each piece costs on the engine's meter (LuaPort_Work).
//
// The parser cannot be stopped while it works on a piece: the deadline is
// looked at only between pieces, when it asks for the next one. Its work per
// byte is not constant. Every "elseif", "and", "or", "break" (and a few
// more) appends a jump to a list by walking the list from its start, and a
// list may hold a jump for every few bytes of the function read so far, so a
// byte read after n bytes of a hostile chunk may cost about n / 16 steps of
// such a walk (measured: about 4 ns a step; "or''" repeated makes a jump and
// walks the list every 4 bytes). Pieces therefore shrink as the chunk goes
// on, so that no piece can cost much more than a fixed amount of work, down
// to a single byte, and each piece is metered by that bound.
//
// One byte can still cost a whole walk of a list (or as many walks as
// operators wait on it: "not" up to the parser's limit of 200 levels). What
// bounds that is the list itself: it can only hold jumps that the parser has
// read (and was given the time for) before, each an instruction that the
// state's memory ceiling counts.
#include <cstddef>
#include <cstdint>

// A piece is never longer than this (the block a script file is read in).
constexpr size_t kChunkPieceMaxBytes = 4096;
// The most work (in the meter's units) a piece may cause, as bounded below.
constexpr size_t kChunkPieceUnits = 16384;
// A byte read after `fed` bytes costs at most 1 + fed / kChunkFedPerUnit
// units: about a walk step per 16 bytes read, four steps a unit (the meter's
// unit is about the slowest byte copied or compared).
constexpr uint64_t kChunkFedPerUnit = 64;

// The meter's units for one byte of a chunk after `fed` bytes of it.
uint64_t ChunkPiece_UnitsPerByte(uint64_t fed);
// How many bytes the next piece may hold after `fed` bytes: as many as fit
// kChunkPieceUnits, at least 1, at most kChunkPieceMaxBytes.
size_t ChunkPiece_Bytes(uint64_t fed);
// What a piece of `bytes` after `fed` bytes costs on the meter.
size_t ChunkPiece_Units(uint64_t fed, size_t bytes);
