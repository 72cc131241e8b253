#pragma once
// CSpriteImageBoard (tag "imageboard"): a panel painted from nine pictures
// of the application, four corners, four edges and a centre tile. The top
// and bottom edges and the centre repeat across the width, the side edges
// and the centre down the height, so a small set of pictures fills a panel
// of any size. Unlike the image's nine-piece styles, which cut one picture
// and stretch, the board takes nine files and repeats them.
//
// The pictures belong to the board (they are not shared through the image
// cache); a copy reads its own from the same files. A board without a
// centre picture is dropped from its page when it is built. Main thread
// only.
#include <cstdint>

#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;
struct Bitmap;

class CSpriteImageBoard : public CBaseSprite {
    SPRITE_CLASS(CSpriteImageBoard)
public:
    // The nine slots, in attribute order.
    enum Piece : int {
        kTopLeft,
        kTopCentral,
        kTopRight,
        kCentralLeft,
        kCentralCentral,
        kCentralRight,
        kBottomLeft,
        kBottomCentral,
        kBottomRight,
        kPieceCount,
    };

    // Flags visible only: the board takes no input, gets no ticks and does
    // not clip. Every slot empty.
    explicit CSpriteImageBoard(CEngineState* engine);
    // The base element copied; each slot set in the source is read again
    // from its file into a picture of the copy's own.
    CSpriteImageBoard(const CSpriteImageBoard& source);
    CSpriteImageBoard& operator=(const CSpriteImageBoard&) = delete;
    // Deletes the nine pictures.
    ~CSpriteImageBoard() override;

    // ---- Overrides of the element base ----
    // The pieces (when the centre has a bitmap), then the children.
    int OnDraw(CCanvas* canvas) override;
    // 0 without a centre picture, so the page drops the board; else the
    // base operation.
    int PropertySettingFinished() override;

    // ---- Pieces ----
    // Sets a slot from a reference: only "file://" references into the
    // application are taken, read at once into a new picture that replaces
    // the slot's; other text is accepted and ignored. 1, or 0 for a
    // "file://" reference the path mapper refuses (the slot stays).
    int SetPiece(int piece, const char* text);
    CPixmap* GetPiece(int piece) const {
        return piece >= 0 && piece < kPieceCount ? m_pieces[piece] : nullptr;
    }

    // ---- Attributes ----
    int SetProperty_TopLeft(const char* text, int apply);
    int SetProperty_TopCentral(const char* text, int apply);
    int SetProperty_TopRight(const char* text, int apply);
    int SetProperty_CentralLeft(const char* text, int apply);
    int SetProperty_CentralCentral(const char* text, int apply);
    int SetProperty_CentralRight(const char* text, int apply);
    int SetProperty_BottomLeft(const char* text, int apply);
    int SetProperty_BottomCentral(const char* text, int apply);
    int SetProperty_BottomRight(const char* text, int apply);

    // ---- Fields ----
    CPixmap* m_pieces[kPieceCount] = {};  // owned; null when not set
    WChar* m_paths[kPieceCount] = {};     // owned mapped paths, for copies and reloads

private:
    // The slot's bitmap, read again when the engine dropped it (pause,
    // colour filter change); null when there is none.
    Bitmap* ReadyBitmap(int piece);
    // Replaces the slot's picture by a new one read from path (owned by
    // the call: stored or freed).
    void LoadPiece(int piece, WChar* path);
    void DrawPieces(CCanvas* canvas);
};
