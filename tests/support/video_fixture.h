/*
 * Builds two kinds of video byte by byte in memory. motionJpegAvi lets Qt compress the pictures as
 * JPEG and wraps them in nested RIFF chunks with an index. h264Mp4 writes its own H.264 bitstream
 * through H264Bits, then puts the resulting NAL units into MP4 boxes. Both build inner parts
 * first, because a container writes its size ahead of its content. RIFF numbers are little-endian
 * and MP4 numbers big-endian, so the two sets of helpers must not be mixed.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QtEndian>
#include <algorithm>

// A small video written at test time: an AVI file of Motion JPEG frames (a colour sweep), which the
// GStreamer plugins every machine here has (base and good) decode. No binary fixture to keep.
inline QByteArray motionJpegAvi(QSize size = QSize(160, 90), int frames = 10, int fps = 10) {
    const auto u32 = [](quint32 v) {
        QByteArray b(4, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto u16 = [](quint16 v) {
        QByteArray b(2, Qt::Uninitialized);
        qToLittleEndian(v, b.data());
        return b;
    };
    // Chunks start at even offsets: odd data gets a zero byte that the size field leaves out, so 5
    // bytes are recorded as 5 but take 8 + 6.
    const auto chunk = [&u32](const QByteArray& id, const QByteArray& data) {
        QByteArray c = id + u32(quint32(data.size())) + data;
        if (data.size() % 2) c += '\0';
        return c;
    };
    // The size counts the four-byte list type too. No padding is needed while the data consists of
    // whole chunks, which have even length.
    const auto list = [&u32](const QByteArray& type, const QByteArray& data) {
        return QByteArray("LIST") + u32(quint32(data.size() + 4)) + type + data;
    };
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(size, QImage::Format_RGB32);
        // The hue moves 36 degrees a frame and comes round after ten. With the defaults, frame 3
        // has hue 108 and its white bar, 16 pixels wide, starts at x = 48.
        image.fill(QColor::fromHsv((i * 36) % 360, 200, 220));
        QPainter painter(&image);
        painter.fillRect(QRect(i * size.width() / frames, 0, size.width() / frames, size.height()), Qt::white);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 80);
        jpegs << bytes;
    }
    const quint32 w = quint32(size.width());
    const quint32 h = quint32(size.height());
    // Starts with the microseconds per frame, 100000 at 10 fps, so `fps` must not be 0.
    QByteArray avih = u32(1000000 / fps) + u32(0) + u32(0) + u32(0x10) + u32(quint32(frames)) + u32(0) + u32(1) +
                      u32(0) + u32(w) + u32(h) + u32(0) + u32(0) + u32(0) + u32(0);
    QByteArray strh = QByteArray("vids") + QByteArray("MJPG") + u32(0) + u16(0) + u16(0) + u32(0) + u32(1) +
                      u32(quint32(fps)) + u32(0) + u32(quint32(frames)) + u32(0) + u32(0xFFFFFFFF) + u32(0) +
                      u16(0) + u16(0) + u16(quint16(w)) + u16(quint16(h));
    QByteArray strf = u32(40) + u32(w) + u32(h) + u16(1) + u16(24) + QByteArray("MJPG") + u32(w * h * 3) + u32(0) +
                      u32(0) + u32(0) + u32(0);
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray index;
    // The index entry comes before its chunk is added, while movi.size() still tells where that
    // chunk will start: the first frame gets 4. The recorded length is the JPEG's own, without
    // padding.
    for (const QByteArray& jpeg : jpegs) {
        // Offsets count from the "movi" type of the list.
        index += QByteArray("00dc") + u32(0x10) + u32(quint32(4 + movi.size())) + u32(quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    const QByteArray body = QByteArray("AVI ") + hdrl + list("movi", movi) + chunk("idx1", index);
    return QByteArray("RIFF") + u32(quint32(body.size())) + body;
}

namespace video_fixture_detail {

// Bits of an H.264 bitstream, most significant first, with Exp-Golomb codes.
class H264Bits {
public:
    // Writes the low `count` bits; a count of 0 writes nothing, which ue(0) relies on.
    void bits(quint32 value, int count) {
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1u);
    }
    void bit(quint32 b) {
        current_ = quint8((current_ << 1) | (b & 1u));
        if (++filled_ == 8) flush();
    }
    // Writes value + 1 in binary, after one zero for each bit below its top one: 4 becomes 5,
    // binary 101, and goes out as 00101; 0 is the single bit 1.
    void ue(quint32 value) {
        const quint32 coded = value + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        bits(0, length);
        bits(coded, length + 1);
    }
    // Signed values are interleaved first: 0, 1, -1, 2 become 0, 1, 2, 3.
    void se(qint32 value) { ue(value > 0 ? quint32(2 * value - 1) : quint32(-2 * value)); }
    void alignZero() {
        while (filled_ != 0) bit(0);
    }
    void byte(quint8 value) { bits(value, 8); }
    // The stop bit and the zero bits up to the byte's end.
    void trailing() {
        bit(1);
        alignZero();
    }
    // The NAL unit with its header byte, start-code emulation prevented.
    QByteArray nal(quint8 header) const {
        // bytes_ holds whole bytes only, so call trailing() first or the last bits are left out.
        // Since 00 00 01 marks a start code, a 03 goes in after two zeros when the next byte is 3
        // or less: 00 00 01 becomes 00 00 03 01, and the decoder drops the 03 again.
        QByteArray out(1, char(header));
        int zeros = 0;
        for (const char c : bytes_) {
            if (zeros >= 2 && quint8(c) <= 3) {
                out += '\x03';
                zeros = 0;
            }
            out += c;
            zeros = c == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void flush() {
        bytes_ += char(current_);
        current_ = 0;
        filled_ = 0;
    }
    QByteArray bytes_;
    quint8 current_ = 0;
    int filled_ = 0;
};

inline QByteArray be32(quint32 v) {
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray be16(quint16 v) {
    QByteArray b(2, Qt::Uninitialized);
    qToBigEndian(v, b.data());
    return b;
}
// The size counts the box's own eight header bytes, so an empty body gives 8. `type` must point to
// four characters.
inline QByteArray box(const char* type, const QByteArray& body) {
    return be32(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}
inline QByteArray fullBox(const char* type, quint32 versionAndFlags, const QByteArray& body) {
    return box(type, be32(versionAndFlags) + body);
}

}  // namespace video_fixture_detail

// A phone-style video written at test time without any encoder: an MP4 with one H.264 (Baseline)
// track. The first picture (`firstFrame`, a colour sweep) is coded as raw PCM macroblocks in an
// IDR frame and every later frame skips all its macroblocks, so the picture stays. `size` must be
// a multiple of 16 both ways. Decoding it takes an H.264 decoder (gstreamer1.0-libav here).
inline QByteArray h264Mp4(QSize size, int frames, int fps, QImage* firstFrame = nullptr) {
    using namespace video_fixture_detail;
    const int mbWidth = size.width() / 16;
    const int mbHeight = size.height() / 16;
    QImage picture(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const QColor colour = QColor::fromHsv((x * 360 / size.width()) % 360, 200, 220);
        for (int y = 0; y < size.height(); ++y) picture.setPixel(x, y, colour.rgb());
    }
    // Handed out before the conversion to YUV, so a decoded frame comes close to this picture
    // rather than matching it bit for bit.
    if (firstFrame) *firstFrame = picture;

    // The slice headers below depend on these fields: frame_num takes 8 bits there because of the
    // 4 here, and order type 2 means that no picture order count is written. Change both together.
    H264Bits sps;
    sps.byte(66);    // Baseline
    sps.byte(0xC0);  // constraint sets 0 and 1
    sps.byte(30);    // level 3
    sps.ue(0);       // seq_parameter_set_id
    sps.ue(4);       // log2_max_frame_num_minus4: 8-bit frame numbers
    sps.ue(2);       // pic_order_cnt_type 2: output order is decoding order
    sps.ue(1);       // max_num_ref_frames
    sps.bit(0);      // gaps_in_frame_num_value_allowed_flag
    // Sizes go in as macroblocks minus one: 160 pixels are 10 macroblocks, written as 9.
    sps.ue(quint32(mbWidth - 1));
    sps.ue(quint32(mbHeight - 1));
    sps.bit(1);  // frame_mbs_only_flag
    sps.bit(1);  // direct_8x8_inference_flag
    sps.bit(0);  // frame_cropping_flag
    sps.bit(0);  // vui_parameters_present_flag
    sps.trailing();
    const QByteArray spsNal = sps.nal(0x67);

    H264Bits pps;
    pps.ue(0);       // pic_parameter_set_id
    pps.ue(0);       // seq_parameter_set_id
    pps.bit(0);      // CAVLC
    pps.bit(0);      // bottom_field_pic_order_in_frame_present_flag
    pps.ue(0);       // num_slice_groups_minus1
    pps.ue(0);       // num_ref_idx_l0_default_active_minus1
    pps.ue(0);       // num_ref_idx_l1_default_active_minus1
    pps.bit(0);      // weighted_pred_flag
    pps.bits(0, 2);  // weighted_bipred_idc
    pps.se(0);       // pic_init_qp_minus26
    pps.se(0);       // pic_init_qs_minus26
    pps.se(0);       // chroma_qp_index_offset
    // With this set, a slice header must carry the deblocking field, as the ones below do.
    pps.bit(1);      // deblocking_filter_control_present_flag
    pps.bit(0);      // constrained_intra_pred_flag
    pps.bit(0);      // redundant_pic_cnt_present_flag
    pps.trailing();
    const QByteArray ppsNal = pps.nal(0x68);

    // BT.601 studio range; PCM samples never 0.
    const auto luma = [](QRgb c) {
        // White gives 16 + 56228 / 256 = 235 and black gives 16, the two ends of the range.
        return quint8(std::clamp(16 + (66 * qRed(c) + 129 * qGreen(c) + 25 * qBlue(c) + 128) / 256, 16, 235));
    };
    const auto cb = [](QRgb c) {
        return quint8(
            std::clamp(128 + (-38 * qRed(c) - 74 * qGreen(c) + 112 * qBlue(c) + 128) / 256, 16, 240));
    };
    const auto cr = [](QRgb c) {
        return quint8(
            std::clamp(128 + (112 * qRed(c) - 94 * qGreen(c) - 18 * qBlue(c) + 128) / 256, 16, 240));
    };

    QList<QByteArray> samples;
    for (int n = 0; n < frames; ++n) {
        H264Bits slice;
        const bool idr = n == 0;
        slice.ue(0);                      // first_mb_in_slice
        slice.ue(idr ? 7 : 5);            // I or P, every slice of the picture
        slice.ue(0);                      // pic_parameter_set_id
        slice.bits(quint32(n % 256), 8);  // frame_num
        if (idr) slice.ue(0);             // idr_pic_id
        if (!idr) {
            slice.bit(0);  // num_ref_idx_active_override_flag
            slice.bit(0);  // ref_pic_list_modification_flag_l0
        }
        // dec_ref_pic_marking: no_output_of_prior_pics and long_term_reference (IDR), or the
        // sliding window.
        if (idr)
            slice.bits(0, 2);
        else
            slice.bit(0);
        slice.se(0);  // slice_qp_delta
        slice.ue(1);  // disable_deblocking_filter_idc: off
        if (idr) {
            for (int my = 0; my < mbHeight; ++my) {
                for (int mx = 0; mx < mbWidth; ++mx) {
                    slice.ue(25);  // I_PCM
                    // PCM samples start on a byte boundary, so the bits left after the type are
                    // zeroed first. Then come 256 luma, 64 Cb and 64 Cr bytes, 384 a macroblock.
                    slice.alignZero();
                    for (int y = 0; y < 16; ++y)
                        for (int x = 0; x < 16; ++x)
                            slice.byte(luma(picture.pixel(mx * 16 + x, my * 16 + y)));
                    for (const bool blue : {true, false})
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x) {
                                // Chroma has half the resolution both ways; the top left pixel
                                // speaks for its block of four.
                                const QRgb c = picture.pixel(mx * 16 + 2 * x, my * 16 + 2 * y);
                                slice.byte(blue ? cb(c) : cr(c));
                            }
                }
            }
        } else {
            // Skipped macroblocks repeat the previous picture. The run covers them all, 60 for 160
            // by 96 pixels, so no macroblock data follows.
            slice.ue(quint32(mbWidth * mbHeight));  // mb_skip_run: the whole picture
        }
        slice.trailing();
        // The low five bits give the type, 5 for IDR and 1 for other slices. The bits above mark a
        // reference picture, which is why dec_ref_pic_marking has to be in the slice header.
        const QByteArray nal = slice.nal(idr ? 0x65 : 0x41);
        // In MP4 a four-byte length stands in front of the NAL unit instead of a start code; avcC
        // announces that width.
        samples << be32(quint32(nal.size())) + nal;
    }

    const quint32 w = quint32(size.width());
    const quint32 h = quint32(size.height());
    // The movie and track headers count milliseconds, the media header frames: 10 frames at 10 fps
    // are 1000 in the first two and 10 in the last.
    const quint32 durationMs = quint32(frames * 1000 / fps);
    const QByteArray matrix = be32(0x00010000) + be32(0) + be32(0) + be32(0) + be32(0x00010000) + be32(0) +
                              be32(0) + be32(0) + be32(0x40000000);
    // Profile, compatibility and level repeat the first three SPS bytes (66, 0xC0, 30) and must
    // change with them.
    const QByteArray avcC =
        box("avcC", QByteArray("\x01\x42\xC0\x1E\xFF\xE1", 6) + be16(quint16(spsNal.size())) + spsNal +
                        QByteArray(1, '\x01') + be16(quint16(ppsNal.size())) + ppsNal);
    const QByteArray avc1 =
        box("avc1", QByteArray(6, '\0') + be16(1) + QByteArray(16, '\0') + be16(quint16(w)) +
                        be16(quint16(h)) + be32(0x00480000) + be32(0x00480000) + be32(0) + be16(1) +
                        QByteArray(32, '\0') + be16(0x18) + be16(0xFFFF) + avcC);
    QByteArray sizes;
    for (const QByteArray& sample : samples) sizes += be32(quint32(sample.size()));
    // One chunk holds all samples, each lasting one tick of 1 / fps second, and only the first is
    // a sync sample. The offset has a fixed width, so the box is equally long whatever
    // `chunkOffset` is.
    const auto moovWith = [&](quint32 chunkOffset) {
        const QByteArray stbl =
            box("stbl", fullBox("stsd", 0, be32(1) + avc1) +
                            fullBox("stts", 0, be32(1) + be32(quint32(frames)) + be32(1)) +
                            fullBox("stss", 0, be32(1) + be32(1)) +
                            fullBox("stsc", 0, be32(1) + be32(1) + be32(quint32(frames)) + be32(1)) +
                            fullBox("stsz", 0, be32(0) + be32(quint32(frames)) + sizes) +
                            fullBox("stco", 0, be32(1) + be32(chunkOffset)));
        const QByteArray minf =
            box("minf", fullBox("vmhd", 1, QByteArray(8, '\0')) +
                            box("dinf", fullBox("dref", 0, be32(1) + fullBox("url ", 1, {}))) + stbl);
        const QByteArray mdia = box("mdia", fullBox("mdhd", 0,
                                                    be32(0) + be32(0) + be32(quint32(fps)) +
                                                        be32(quint32(frames)) + be16(0x55C4) + be16(0)) +
                                                fullBox("hdlr", 0,
                                                        be32(0) + QByteArray("vide") + QByteArray(12, '\0') +
                                                            QByteArray("VideoHandler", 13)) +
                                                minf);
        const QByteArray tkhd =
            fullBox("tkhd", 3,
                    be32(0) + be32(0) + be32(1) + be32(0) + be32(durationMs) + QByteArray(8, '\0') + be16(0) +
                        be16(0) + be16(0) + be16(0) + matrix + be32(w << 16) + be32(h << 16));
        const QByteArray mvhd =
            fullBox("mvhd", 0,
                    be32(0) + be32(0) + be32(1000) + be32(durationMs) + be32(0x00010000) + be16(0x0100) +
                        QByteArray(10, '\0') + matrix + QByteArray(24, '\0') + be32(2));
        return box("moov", mvhd + box("trak", tkhd + mdia));
    };
    const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(512) + QByteArray("isomiso2avc1mp41"));
    // The call with 0 only measures moov. The samples start after ftyp, moov and the 8-byte mdat
    // header; ftyp takes 32 bytes, so that is moov's size + 40.
    const quint32 dataOffset = quint32(ftyp.size() + moovWith(0).size() + 8);
    QByteArray mdat;
    for (const QByteArray& sample : samples) mdat += sample;
    return ftyp + moovWith(dataOffset) + box("mdat", mdat);
}
