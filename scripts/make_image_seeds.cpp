// Writes the seed files of the GIF and JPEG fuzz targets (fuzz/corpus/gif,
// fuzz/corpus/jpeg): small images in the layouts the codecs must handle.
//   g++ -std=c++17 scripts/make_image_seeds.cpp -lgif -ljpeg -o /tmp/seeds && /tmp/seeds fuzz/corpus
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace {

// Exits the whole program with status 1 when the file cannot be opened, so a missing corpus folder
// stops the run before any later seed is written.
void Save(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Output callback for EGifOpen: UserData is the std::string handed to EGifOpen, each encoded chunk
// is appended to it, and returning length reports the whole chunk as taken.
int Append(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// One GIF image. Delay, disposal and transparent only reach the file when control is set, and -1
// as transparent means no transparent index. localMap gives the frame its own copy of the shared
// 4-colour map.
struct Frame {
    int left, top, width, height, delay, disposal, transparent;
    bool control, interlace, localMap;
};

// Encodes into memory with one 4-colour global map. The optional NETSCAPE2.0 block carries
// sub-block 1 with a loop count of 0, which asks for endless looping.
std::string Gif(int width, int height, const std::vector<Frame>& frames, bool loop) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, Append, &error);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    if (loop) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        const unsigned char loops[3] = {1, 0, 0};
        EGifPutExtensionBlock(gif, 3, loops);
        EGifPutExtensionTrailer(gif);
    }
    int n = 0;
    for (const Frame& f : frames) {
        if (f.control) {
            // Field order is disposal, user input flag, delay, transparent index.
            GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
            GifByteType block[4];
            EGifGCBToExtension(&gcb, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace,
                         f.localMap ? map : nullptr);
        std::vector<GifPixelType> row(f.width);
        for (int y = 0; y < f.height; ++y) {
            // Masking with 3 keeps every pixel inside the 4-entry map, and n shifts the pattern
            // per frame. For example, the second frame at x=2, y=1 gives (2+1+1)&3 = 0.
            for (int x = 0; x < f.width; ++x) row[x] = static_cast<GifPixelType>((x + y + n) & 3);
            EGifPutLine(gif, row.data(), f.width);
        }
        ++n;
    }
    // Closing writes the trailer through Append, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::string Jpeg(int width, int height, int components, J_COLOR_SPACE space, bool progressive,
                 int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buffer and sets size once compression finishes; the bytes are copied
    // into a string and the buffer is freed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(width * components);
    for (int y = 0; y < height; ++y) {
        // The byte pattern wraps: i=40, y=1 gives 293, stored as 37.
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7 + y * 13);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string root = argv[1];
    Save(root + "/gif/still.gif", Gif(4, 3, {{0, 0, 4, 3, 0, 0, -1, false, false, false}}, false));
    Save(root + "/gif/animated.gif",
         Gif(6, 4,
             {{0, 0, 6, 4, 0, 1, -1, true, false, false},
              {1, 1, 3, 2, 5, 2, 2, true, false, true},
              {2, 0, 2, 4, 12, 3, 0, true, true, false}},
             true));
    // Nine rows cover all four interlace passes: rows 0 and 8, then 4, then 2 and 6, then the odd
    // rows.
    Save(root + "/gif/interlaced.gif", Gif(3, 9, {{0, 0, 3, 9, 3, 0, 1, true, true, false}}, false));
    // Sizes such as 9x7 and 17x11 are not multiples of 8, so partial blocks at the edges are
    // present.
    Save(root + "/jpeg/rgb.jpg", Jpeg(9, 7, 3, JCS_RGB, false, 75));
    Save(root + "/jpeg/grey.jpg", Jpeg(8, 5, 1, JCS_GRAYSCALE, false, 90));
    Save(root + "/jpeg/cmyk.jpg", Jpeg(6, 6, 4, JCS_CMYK, false, 80));
    Save(root + "/jpeg/progressive.jpg", Jpeg(17, 11, 3, JCS_RGB, true, 60));
    return 0;
}
