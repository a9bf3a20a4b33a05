/*
 * Converts PNG and JPEG bytes to RGBA pixels and back with libpng and libjpeg, and wraps that in
 * file loading and saving. Both libraries leave a failing call through a long jump, so the four
 * codec functions declare their local objects first, set a landing point with setjmp, and free the
 * library structs there. Results are built in local storage and handed to the caller only at the
 * end, so a failed decode or encode leaves the caller's output as it was. Loading reads the whole
 * file and picks the decoder by signature; saving encodes in memory before it touches the disk.
 */
#include "engine/render/Image.h"

#include <jpeglib.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace lw {

namespace {

void setErr(std::string* err, const std::string& msg) {
    if (err) *err = msg;
}

// ---- PNG ----

struct PngReadState {
    // The bytes are borrowed: the caller's buffer has to outlive the decode.
    const uint8_t* data;
    size_t size;
    // Offset of the next unread byte; pngRead keeps it at or below size.
    size_t pos;
};

// Serves libpng's reads from memory. libpng expects exactly len bytes, so a short rest is an error
// and not a partial read: with size 100 and pos 96, a request for 8 bytes fails. png_error does
// not return, so the copy below runs only when the bytes are there.
void pngRead(png_structp png, png_bytep out, png_size_t len) {
    auto* st = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (st->pos + len > st->size) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, st->data + st->pos, len);
    st->pos += len;
}

// Carries the message from pngError across the jump. It sits in the codec's own frame, which is
// still live at the landing point.
struct PngErr {
    std::string msg;
};

// libpng requires that its error handler never returns. The message is copied before the jump,
// since the text may live in a stack frame that the jump discards.
void pngError(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngErr*>(png_get_error_ptr(png));
    if (e) e->msg = msg ? msg : "PNG error";
    png_longjmp(png, 1);
}

// An empty handler keeps warnings quiet; passing null would select libpng's default, which prints
// them.
void pngWarn(png_structp, png_const_charp) {}

// Checks that a new read or write struct came and adds its info struct; on failure frees
// what was made through `destroy` and says so.
template <typename Destroy>
bool pngStructs(png_structp png, png_infop& info, Destroy destroy, std::string* err) {
    // No jump target exists yet at this stage, so failures here are reported by plain return
    // values.
    if (!png) {
        setErr(err, "out of memory");
        return false;
    }
    info = png_create_info_struct(png);
    if (!info) {
        destroy(png);
        setErr(err, "out of memory");
        return false;
    }
    return true;
}

// True when the image has pixels and exactly width * height of them.
bool consistent(const Image& img, std::string* err) {
    // The codecs compute row addresses from width and height alone, so a buffer of another length
    // would send them out of bounds. A 2 x 3 image must hold exactly 24 bytes. The size_t cast
    // comes first so that the product is not computed in int.
    if (img.empty() || img.rgba.size() != static_cast<size_t>(img.width) * img.height * 4) {
        setErr(err, "empty or inconsistent image");
        return false;
    }
    return true;
}

bool decodePng(const uint8_t* data, size_t size, Image& out, std::string* err) {
    PngErr perr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &perr, pngError, pngWarn);
    png_infop info = nullptr;
    auto destroy = [](png_structp p) { png_destroy_read_struct(&p, nullptr, nullptr); };
    if (!pngStructs(png, info, destroy, err)) return false;
    // The state, image and row table are declared ahead of setjmp, so a jump back skips no
    // destructor and the normal return releases their memory.
    PngReadState st{data, size, 0};
    Image img;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        setErr(err, "bad PNG: " + perr.msg);
        return false;
    }
    png_set_read_fn(png, &st, pngRead);
    // libpng rejects a larger width or height while it reads the header, which bounds the
    // allocation made further down.
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    // The transforms from here on bring every colour type to 8-bit RGBA, the layout the row
    // pointers assume. They have to be requested after the header is read and before
    // png_read_update_info.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Turns a transparent palette entry or key colour into a real alpha channel.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte to pixels that have no alpha by now; pixels with alpha keep
    // theirs.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Puts the requested transforms into effect, so that a decoded row takes w * 4 bytes.
    png_read_update_info(png, info);
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    rows.resize(h);
    // The pointers lead straight into img.rgba, which must not be resized until reading ends. For
    // w = 10, row 2 starts at byte 80.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.rgba.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    // Reads the chunks after the pixels too, so damage there can still fail the decode before out
    // is touched.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(img);
    return true;
}

struct PngWriteState {
    std::vector<uint8_t>* out;
};

// Appends each piece libpng produces; the vector grows as needed.
void pngWrite(png_structp png, png_bytep data, png_size_t len) {
    auto* st = static_cast<PngWriteState*>(png_get_io_ptr(png));
    st->out->insert(st->out->end(), data, data + len);
}

void pngFlush(png_structp) {}

// ---- JPEG ----

struct JpegErr {
    // Must stay the first member: jpegErrorExit casts libjpeg's pointer to this manager back to
    // the whole JpegErr.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char msg[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. The message is formatted before the
// jump, while the library struct still describes the error.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->msg);
    std::longjmp(e->jump, 1);
}

// Problems that libjpeg reports only as warnings do not stop the work.
void jpegSilent(j_common_ptr, int) {}

// Clears a compress or decompress struct and routes its errors to a jump back into the
// caller (through jerr.jump), with warnings dropped.
template <typename Info>
void catchJpegErrors(Info& cinfo, JpegErr& jerr) {
    // Zeroing matters because creating the struct can itself fail: the destroy call at the landing
    // point skips a struct whose memory manager is still null.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegErrorExit;
    jerr.mgr.emit_message = jpegSilent;
    jerr.msg[0] = 0;
}

bool decodeJpeg(const uint8_t* data, size_t size, Image& out, std::string* err) {
    jpeg_decompress_struct cinfo;
    JpegErr jerr;
    catchJpegErrors(cinfo, jerr);
    // Kept outside the jump so it is destroyed on every path.
    std::vector<uint8_t>* pixels = new std::vector<uint8_t>();
    std::vector<uint8_t> row;
    int w = 0, h = 0;
    // Set before jpeg_create_decompress, as that call can already report an error.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete pixels;
        setErr(err, std::string("bad JPEG: ") + jerr.msg);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Has to follow jpeg_read_header, which picks a default output space, and precede
    // jpeg_start_decompress. Grey images come out as three equal channels.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    // The output size is known only after jpeg_start_decompress. This applies the same 16384 limit
    // as the PNG path and makes sure that a row really has 3 bytes per pixel. No jump happens
    // here, so the cleanup is done by hand.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        delete pixels;
        setErr(err, "bad JPEG: unsupported size or layout");
        return false;
    }
    // Filling with 255 supplies the alpha, since the loop below writes colour only. For x = 2 it
    // copies row[6..8] to dst[8..10] and leaves dst[11] at 255.
    pixels->assign(static_cast<size_t>(w) * h * 4, 255);
    row.resize(static_cast<size_t>(w) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rp = row.data();
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        int y = static_cast<int>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, &rp, 1);
        uint8_t* dst = pixels->data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            dst[x * 4 + 0] = row[x * 3 + 0];
            dst[x * 4 + 1] = row[x * 3 + 1];
            dst[x * 4 + 2] = row[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.width = w;
    out.height = h;
    out.rgba = std::move(*pixels);
    delete pixels;
    return true;
}

// Finds the length by seeking to the end, then reads from the start in one go. An empty file
// succeeds with an empty vector, which decodeImage then rejects as too short.
bool readWhole(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff n = in.tellg();
    if (n < 0) return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(n));
    if (n > 0) in.read(reinterpret_cast<char*>(out.data()), n);
    return static_cast<bool>(in) || in.eof();
}

}  // namespace

bool decodeImage(const uint8_t* data, size_t size, Image& out, std::string* err) {
    // Four bytes cover the three-byte JPEG test; the longer PNG signature checks its own length.
    if (!data || size < 4) {
        setErr(err, "not an image: too short");
        return false;
    }
    static const uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, pngSig, 8) == 0) return decodePng(data, size, out, err);
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return decodeJpeg(data, size, out, err);
    setErr(err, "not an image: unknown signature");
    return false;
}

bool decodeImage(const std::vector<uint8_t>& bytes, Image& out, std::string* err) {
    // An empty vector may have a null data(), which the first check of the other overload handles.
    return decodeImage(bytes.data(), bytes.size(), out, err);
}

bool encodePng(const Image& img, std::vector<uint8_t>& out, std::string* err) {
    if (!consistent(img, err)) return false;
    PngErr perr;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &perr, pngError, pngWarn);
    png_infop info = nullptr;
    auto destroy = [](png_structp p) { png_destroy_write_struct(&p, nullptr); };
    if (!pngStructs(png, info, destroy, err)) return false;
    std::vector<uint8_t> buf;
    PngWriteState st{&buf};
    std::vector<png_bytep> rows(img.height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        setErr(err, "PNG encode failed: " + perr.msg);
        return false;
    }
    // Output goes to buf through the write state, so out changes only after png_write_end has
    // succeeded.
    png_set_write_fn(png, &st, pngWrite, pngFlush);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng's row type is not const, hence the cast; writing does not alter the pixels.
    for (int y = 0; y < img.height; ++y)
        rows[y] = const_cast<png_bytep>(img.rgba.data() + static_cast<size_t>(y) * img.width * 4);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    out = std::move(buf);
    return true;
}

bool encodeJpeg(const Image& img, int quality, std::vector<uint8_t>& out, std::string* err) {
    if (!consistent(img, err)) return false;
    jpeg_compress_struct cinfo;
    JpegErr jerr;
    catchJpegErrors(cinfo, jerr);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    std::vector<uint8_t> row(static_cast<size_t>(img.width) * 3);
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        setErr(err, std::string("JPEG encode failed: ") + jerr.msg);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output buffer and grows it as needed.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(img.width);
    cinfo.image_height = static_cast<JDIMENSION>(img.height);
    // The input layout must be set before jpeg_set_defaults, which derives the file's colour space
    // from it. Quality comes after, since the defaults would overwrite it.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Clamps to libjpeg's range: 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = img.pixel(0, static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < img.width; ++x) {
            // Copies three of every four bytes, so a fully transparent red pixel is stored as
            // plain red.
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer pointer and length are final only once jpeg_finish_compress has run.
    out.assign(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress does not release this buffer; it belongs to the caller.
    std::free(mem);
    return true;
}

bool loadImageFile(const std::string& path, Image& out, std::string* err) {
    std::vector<uint8_t> bytes;
    if (!readWhole(path, bytes)) {
        setErr(err, "cannot read " + path);
        return false;
    }
    return decodeImage(bytes, out, err);
}

bool saveImageFile(const std::string& path, const Image& img, ImageFormat format,
                   std::string* err) {
    std::vector<uint8_t> bytes;
    // Encoding comes first, so an image that cannot be encoded creates no file. JPEG quality is
    // fixed at 90 here.
    bool ok =
        format == ImageFormat::PNG ? encodePng(img, bytes, err) : encodeJpeg(img, 90, bytes, err);
    if (!ok) return false;
    // The data goes to a side file first, so a failed write leaves an existing file at path
    // intact.
    std::string tmp = path + ".part";
    {
        // The enclosing block closes the stream, and so flushes it, before the rename.
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        if (!o) {
            setErr(err, "cannot write " + path + ": " + std::strerror(errno));
            return false;
        }
        o.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        if (!o) {
            o.close();
            std::remove(tmp.c_str());
            setErr(err, "cannot write " + path + ": " + std::strerror(errno));
            return false;
        }
    }
    // On POSIX systems this replaces an existing target in one step.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        setErr(err, "cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace lw
