// The image board: where its nine pictures are drawn (the tiling and its
// cropped last pieces), the boards that draw nothing, building without a
// centre, copies that own their pictures, and the tiling on both devices.
#include "sprites/imageboard/sprite_image_board.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites/image_tools_fixture.h"

namespace {

using imagetools::ImageToolFixture;
using imagetools::RectText;

// One DrawImage call: the piece's bitmap, where it went, how much of it.
struct DrawCall {
    const Bitmap* bitmap;
    int32_t x, y, w, h;
};

// A software canvas that only records which pieces are drawn where.
class RecordingCanvas : public CCanvas {
public:
    explicit RecordingCanvas(CEngineState* engine) : CCanvas(engine) {}
    void DrawImage(Bitmap* image, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                   int32_t h, int32_t) override {
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 0);
        draws.push_back(DrawCall{image, dx, dy, w, h});
    }
    std::vector<DrawCall> draws;
};

class ImageBoardTest : public ImageToolFixture {
protected:
    void SetUp() override {
        ImageToolFixture::SetUp();
        // 10-pixel edges and corners around a 20 x 20 centre, each a colour
        // of its own.
        Put("tl.png", testsupport::ImageEnv::SolidPng(10, 10, 0xFFFF0000));
        Put("tc.png", testsupport::ImageEnv::SolidPng(20, 10, 0xFF00FF00));
        Put("tr.png", testsupport::ImageEnv::SolidPng(10, 10, 0xFF0000FF));
        Put("cl.png", testsupport::ImageEnv::SolidPng(10, 20, 0xFFFFFF00));
        Put("cc.png", testsupport::ImageEnv::PatternPng(20, 20));
        Put("cr.png", testsupport::ImageEnv::SolidPng(10, 20, 0xFF00FFFF));
        Put("bl.png", testsupport::ImageEnv::SolidPng(10, 10, 0xFFFF00FF));
        Put("bc.png", testsupport::ImageEnv::SolidPng(20, 10, 0xFF800000));
        Put("br.png", testsupport::ImageEnv::SolidPng(10, 10, 0xFF008000));
    }

    CSpriteImageBoard* AddBoard(const std::string& rect, bool withCentre = true) {
        testsupport::ElementAttributes attributes = {
            {"rect", rect.c_str()},
            {"top-left", "file://tl.png"},
            {"top-central", "file://tc.png"},
            {"top-right", "file://tr.png"},
            {"central-left", "file://cl.png"},
            {"central-right", "file://cr.png"},
            {"bottom-left", "file://bl.png"},
            {"bottom-central", "file://bc.png"},
            {"bottom-right", "file://br.png"},
        };
        if (withCentre) attributes.push_back({"central-central", "file://cc.png"});
        return static_cast<CSpriteImageBoard*>(Add(CSpriteImageBoard::Create, attributes));
    }

    // The board drawn alone on a recording canvas of 128 x 128.
    std::vector<DrawCall> Record(CSpriteImageBoard* board) {
        RecordingCanvas canvas(page.state());
        EXPECT_EQ(canvas.Create(128, 128, kDeviceModeSoftware), 1);
        board->OnDraw(&canvas);
        return canvas.draws;
    }
    const Bitmap* Piece(CSpriteImageBoard* board, int piece) {
        return board->GetPiece(piece)->GetBitmap();
    }
    static std::vector<DrawCall> Of(const std::vector<DrawCall>& draws, const Bitmap* bitmap) {
        std::vector<DrawCall> out;
        for (const DrawCall& d : draws)
            if (d.bitmap == bitmap) out.push_back(d);
        return out;
    }
};

TEST_F(ImageBoardTest, EdgesAndCentreRepeatWithTheLastPieceCropped) {
    struct Case {
        int64_t w, h;
        std::vector<int32_t> columns;  // x of each centre piece in a row
        int32_t lastWidth;
        std::vector<int32_t> rows;  // y of each middle row
        int32_t bottom;
    };
    const Case cases[] = {
        // Four pieces a row, the last a whole 20 pixels; rows from 10 to 70.
        {100, 100, {10, 30, 50, 70}, 20, {10, 30, 50, 70}, 90},
        // Rows come in whole centre heights: 95 high still puts the bottom at 90.
        {100, 95, {10, 30, 50, 70}, 20, {10, 30, 50, 70}, 90},
        // 95 wide: three whole pieces and one of 15.
        {95, 60, {10, 30, 50, 70}, 15, {10, 30}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CSpriteImageBoard* board = AddBoard(RectText(0, 0, c.w, c.h));
        const std::vector<DrawCall> draws = Record(board);
        const int32_t W = static_cast<int32_t>(c.w);

        const std::vector<DrawCall> top = Of(draws, Piece(board, CSpriteImageBoard::kTopCentral));
        ASSERT_EQ(top.size(), c.columns.size());
        for (size_t i = 0; i < top.size(); ++i) {
            EXPECT_EQ(top[i].x, c.columns[i]);
            EXPECT_EQ(top[i].y, 0);
            EXPECT_EQ(top[i].w, i + 1 < top.size() ? 20 : c.lastWidth);
            EXPECT_EQ(top[i].h, 10);
        }
        const std::vector<DrawCall> centre =
            Of(draws, Piece(board, CSpriteImageBoard::kCentralCentral));
        ASSERT_EQ(centre.size(), c.columns.size() * c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) {
            for (size_t i = 0; i < c.columns.size(); ++i) {
                const DrawCall& d = centre[r * c.columns.size() + i];
                EXPECT_EQ(d.x, c.columns[i]);
                EXPECT_EQ(d.y, c.rows[r]);
                EXPECT_EQ(d.w, i + 1 < c.columns.size() ? 20 : c.lastWidth);
                EXPECT_EQ(d.h, 20);
            }
        }
        const std::vector<DrawCall> left = Of(draws, Piece(board, CSpriteImageBoard::kCentralLeft));
        const std::vector<DrawCall> right =
            Of(draws, Piece(board, CSpriteImageBoard::kCentralRight));
        ASSERT_EQ(left.size(), c.rows.size());
        ASSERT_EQ(right.size(), c.rows.size());
        for (size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(left[r].x, 0);
            EXPECT_EQ(left[r].y, c.rows[r]);
            EXPECT_EQ(right[r].x, W - 10);
        }
        const std::vector<DrawCall> bottom =
            Of(draws, Piece(board, CSpriteImageBoard::kBottomCentral));
        ASSERT_EQ(bottom.size(), c.columns.size());
        for (const DrawCall& d : bottom) EXPECT_EQ(d.y, c.bottom);
        const DrawCall corners[] = {
            Of(draws, Piece(board, CSpriteImageBoard::kTopLeft)).at(0),
            Of(draws, Piece(board, CSpriteImageBoard::kTopRight)).at(0),
            Of(draws, Piece(board, CSpriteImageBoard::kBottomLeft)).at(0),
            Of(draws, Piece(board, CSpriteImageBoard::kBottomRight)).at(0),
        };
        EXPECT_EQ(corners[0].x, 0);
        EXPECT_EQ(corners[0].y, 0);
        EXPECT_EQ(corners[1].x, W - 10);
        EXPECT_EQ(corners[2].y, c.bottom);
        EXPECT_EQ(corners[3].x, W - 10);
        EXPECT_EQ(corners[3].y, c.bottom);
        page.root()->RemoveChild(board);
        delete board;
    }
}

TEST_F(ImageBoardTest, BoardsThatLeaveNoRoomDrawNoRepeatedPieces) {
    // Narrower than its two sides: only the corners and sides are drawn.
    CSpriteImageBoard* narrow = AddBoard("0,0,15,40");
    const std::vector<DrawCall> draws = Record(narrow);
    EXPECT_TRUE(Of(draws, Piece(narrow, CSpriteImageBoard::kTopCentral)).empty());
    EXPECT_TRUE(Of(draws, Piece(narrow, CSpriteImageBoard::kCentralCentral)).empty());
    EXPECT_EQ(Of(draws, Piece(narrow, CSpriteImageBoard::kTopLeft)).size(), 1u);

    // A centre without width would repeat without end: nothing is drawn.
    CSpriteImageBoard* flat = AddBoard("0,0,100,100");
    ASSERT_EQ(flat->GetPiece(CSpriteImageBoard::kCentralCentral)->Create(0, 20), 1);
    EXPECT_TRUE(Record(flat).empty());
    // Without a centre bitmap (a file that is not there) nothing either.
    CSpriteImageBoard* missing = AddBoard("0,0,100,100");
    missing->SetProperty("central-central", "file://none.png", 1);
    EXPECT_NE(missing->GetPiece(CSpriteImageBoard::kCentralCentral), nullptr);
    EXPECT_TRUE(Record(missing).empty());
}

TEST_F(ImageBoardTest, ABoardWithoutACentreIsDroppedWhenBuilt) {
    CSpriteImageBoard* board = AddBoard("0,0,100,100", false);
    EXPECT_EQ(board->PropertySettingFinished(), 0);
    board->SetProperty("central-central", "file://cc.png", 0);
    EXPECT_NE(board->PropertySettingFinished(), 0);
}

TEST_F(ImageBoardTest, OnlyApplicationFilesAreTakenAndASecondSetReplacesTheFirst) {
    CSpriteImageBoard* board = AddBoard("0,0,100,100");
    CPixmap* first = board->GetPiece(CSpriteImageBoard::kTopLeft);
    // Any other text is accepted and changes nothing.
    EXPECT_EQ(board->SetProperty("top-left", "http://example.invalid/a.png", 1), 1);
    EXPECT_EQ(board->SetProperty("top-left", "MODULE:\\app\\tr.png", 1), 1);
    EXPECT_EQ(board->GetPiece(CSpriteImageBoard::kTopLeft), first);
    // A reference the mapper cannot take is refused; the slot stays.
    const std::string tooLong = "file://" + std::string(2000, 'a') + ".png";
    EXPECT_EQ(board->SetProperty("top-left", tooLong.c_str(), 1), 0);
    EXPECT_EQ(board->GetPiece(CSpriteImageBoard::kTopLeft), first);
    // Set twice: only the second picture is kept (ASan sees the first go).
    EXPECT_EQ(board->SetProperty("top-left", "file://tr.png", 1), 1);
    const Bitmap* now = board->GetPiece(CSpriteImageBoard::kTopLeft)->GetBitmap();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(imagetools::BitmapAt(now, 0, 0), 0xFF0000FFu);
}

TEST_F(ImageBoardTest, ACopyOwnsItsPicturesAndOutlivesTheOriginal) {
    CSpriteImageBoard* board = AddBoard("0,0,100,100");
    auto* copy = static_cast<CSpriteImageBoard*>(board->Clone());
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < CSpriteImageBoard::kPieceCount; ++i) {
        ASSERT_NE(copy->GetPiece(i), nullptr);
        EXPECT_NE(copy->GetPiece(i), board->GetPiece(i));
        EXPECT_NE(copy->GetPiece(i)->GetBitmap(), nullptr);
    }
    page.root()->RemoveChild(board);
    delete board;
    page.root()->AddChild(copy);
    EXPECT_EQ(Record(copy).size(), 4u + 4 + 4 + 16 + 4 + 4);
}

TEST_F(ImageBoardTest, PicturesTheEngineDroppedAreReadAgain) {
    CSpriteImageBoard* board = AddBoard("0,0,100,100");
    // A pause unloads every picture that can be read again.
    for (int i = 0; i < CSpriteImageBoard::kPieceCount; ++i) board->GetPiece(i)->Purge(0);
    EXPECT_EQ(board->GetPiece(CSpriteImageBoard::kCentralCentral)->GetBitmap(), nullptr);
    EXPECT_EQ(Record(board).size(), 36u);
}

TEST_F(ImageBoardTest, TilingOnBothDevices) {
    AddBoard("2,3,58,41");
    Draw();
    EXPECT_TRUE(MatchesRef("imageboard_tiling"));
    EXPECT_TRUE(DevicesAgree(2));
}

}  // namespace
