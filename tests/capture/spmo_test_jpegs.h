// JPEGs for the quick-preview tests, made with libjpeg's own encoder so that each test can pick
// the sampling, the coding mode, restart markers, the DC quantiser and the leading segments; and
// the independent readers the tests check the writer's output with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace spmo_test {

using Bytes = std::vector<std::uint8_t>;

struct JpegShape {
    int width = 640, height = 480;
    int lumaH = 2, lumaV = 2;  // chroma 1x1
    int components = 3;
    int quality = 90;
    bool progressive = false;
    bool jfif = true;
    int restartInterval = 0;  // MCUs
    int dcQuant = 0;          // 0: as the quality gives
    Bytes app1;               // an APP1 body after APP0 when not empty
    // Y, Cb, Cr of pixel (x, y); a smooth picture unless given.
    std::function<void(int, int, std::uint8_t*)> pixel;
};

inline void SmoothPixel(int x, int y, std::uint8_t* ycc) {
    ycc[0] = static_cast<std::uint8_t>(40 + (x * 3 + y * 2) % 180);
    ycc[1] = static_cast<std::uint8_t>(100 + (x / 7) % 60);
    ycc[2] = static_cast<std::uint8_t>(150 - (y / 5) % 50);
}

inline Bytes MakeJpeg(const JpegShape& shape) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(shape.width);
    c.image_height = static_cast<JDIMENSION>(shape.height);
    c.input_components = shape.components;
    c.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, shape.quality, TRUE);
    if (shape.dcQuant) {
        for (int t = 0; t < 2; ++t) c.quant_tbl_ptrs[t]->quantval[0] = static_cast<UINT16>(shape.dcQuant);
    }
    if (shape.components == 3) {
        c.comp_info[0].h_samp_factor = shape.lumaH;
        c.comp_info[0].v_samp_factor = shape.lumaV;
    }
    c.write_JFIF_header = shape.jfif ? TRUE : FALSE;
    c.restart_interval = static_cast<unsigned>(shape.restartInterval);
    if (shape.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (!shape.app1.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, shape.app1.data(), static_cast<unsigned>(shape.app1.size()));
    }
    Bytes row(static_cast<std::size_t>(shape.width) * shape.components);
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            std::uint8_t ycc[3];
            (shape.pixel ? shape.pixel : SmoothPixel)(x, y, ycc);
            for (int k = 0; k < shape.components; ++k) row[static_cast<std::size_t>(x) * shape.components + k] = ycc[k];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// RGB pixels by TurboJPEG at 1/scale; empty when it cannot decode.
struct Picture {
    int width = 0, height = 0;
    Bytes rgb;
};
inline Picture Decode(const Bytes& jpeg, int scale = 1) {
    Picture p;
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) == 0) {
        p.width = (w + scale - 1) / scale;
        p.height = (h + scale - 1) / scale;
        p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
        if (tjDecompress2(tj, jpeg.data(), jpeg.size(), p.rgb.data(), p.width, 0, p.height, TJPF_RGB,
                          TJFLAG_STOPONWARNING) != 0) {
            p = {};
        }
    }
    tjDestroy(tj);
    return p;
}

// The JPEG's segments from SOI up to and including SOS: {marker, offset, length field}.
struct Segment {
    std::uint8_t marker;
    std::size_t offset;
    std::size_t length;
};
inline std::vector<Segment> Segments(const Bytes& jpeg) {
    std::vector<Segment> out;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        out.push_back({jpeg[at + 1], at, length});
        if (jpeg[at + 1] == 0xDA) break;
        at += 2 + length;
    }
    return out;
}
// The first scan byte.
inline std::size_t ScanStart(const Bytes& jpeg) {
    const Segment sos = Segments(jpeg).back();
    return sos.offset + 2 + sos.length;
}

// DCT coefficients of each component by libjpeg, and its quantisers.
struct Coefficients {
    struct Plane {
        int blocksAcross = 0, blocksDown = 0, h = 1, v = 1;
        int dcQuant = 1;
        std::vector<std::int16_t> dc;  // per block, row by row
    };
    std::vector<Plane> planes;
};
inline Coefficients ReadCoefficients(const Bytes& jpeg) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    Coefficients out;
    for (int c = 0; c < d.num_components; ++c) {
        const jpeg_component_info& info = d.comp_info[c];
        Coefficients::Plane plane;
        plane.h = info.h_samp_factor;
        plane.v = info.v_samp_factor;
        // Whole MCUs: the scan codes the padding blocks too, and libjpeg keeps them.
        const int across = static_cast<int>(d.MCUs_per_row) * info.h_samp_factor;
        const int down = static_cast<int>(d.MCU_rows_in_scan) * info.v_samp_factor;
        plane.blocksAcross = across;
        plane.blocksDown = down;
        plane.dcQuant = info.quant_table->quantval[0];
        plane.dc.assign(static_cast<std::size_t>(across) * down, 0);
        for (int r = 0; r < down; ++r) {
            JBLOCKARRAY rows = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[c],
                                                            static_cast<JDIMENSION>(r), 1, FALSE);
            for (int b = 0; b < across; ++b) plane.dc[static_cast<std::size_t>(r) * across + b] = rows[0][b][0];
        }
        out.planes.push_back(plane);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

inline std::uint32_t Be(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}
inline std::uint32_t Le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace spmo_test
