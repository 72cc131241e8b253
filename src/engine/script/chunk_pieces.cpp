/*
 * Sizes parser pieces by the bytes already fed and prices them in meter units.
 */
#include "engine/script/chunk_pieces.h"

uint64_t ChunkPiece_UnitsPerByte(uint64_t fed) { return 1 + fed / kChunkFedPerUnit; }

size_t ChunkPiece_Bytes(uint64_t fed) {
    // At fed 0 a byte costs 1 unit, so 16384 is clipped to 4096; at fed 640000 a byte costs 10001
    // units, giving 1 byte.
    const uint64_t bytes = kChunkPieceUnits / ChunkPiece_UnitsPerByte(fed);
    if (bytes < 1) return 1;
    return bytes > kChunkPieceMaxBytes ? kChunkPieceMaxBytes : static_cast<size_t>(bytes);
}

size_t ChunkPiece_Units(uint64_t fed, size_t bytes) {
    const uint64_t perByte = ChunkPiece_UnitsPerByte(fed);
    // Past what a size_t holds the meter looks at once anyway.
    if (bytes != 0 && perByte > SIZE_MAX / bytes) return SIZE_MAX;
    return static_cast<size_t>(perByte * bytes);
}
