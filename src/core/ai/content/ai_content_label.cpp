/*
 * Builds a label text about generated content and places it inside a PNG. The text names the
 * provider and an id, the helpers wrap it as a PNG chunk with length and checksum, and the
 * embedding step copies the picture around that chunk. Picture data is neither decoded nor
 * changed.
 */
#include "core/ai/content/ai_content_label.h"

#include "base/clock.h"
#include "base/json_util.h"

#include <array>

#ifndef MOSS_TALLY_AIGC_PROVIDER
#define MOSS_TALLY_AIGC_PROVIDER "青禾簿"
#endif

QString aigcProviderName() {
    return QString::fromUtf8(MOSS_TALLY_AIGC_PROVIDER);
}

QString buildAigcMetadataJson(const QString& labelId) {
    const std::string provider = aigcProviderName().toStdString();
    const std::string id = labelId.toStdString();
    Json label = Json::object();
    label["Label"] = "1";
    label["ContentProducer"] = provider;
    label["ProduceID"] = id;
    label["ReservedCode1"] = "";
    label["ContentPropagator"] = provider;
    label["PropagateID"] = id;
    label["ReservedCode2"] = "";
    Json root = Json::object();
    root["AIGC"] = std::move(label);
    // The replace handler puts a substitute character where bytes are not valid UTF-8; the
    // library's default would throw.
    return QString::fromStdString(root.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace aigc_label_detail {

std::uint32_t crc32(const QByteArray& bytes) {
    // Built once, at first use.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Each of the eight rounds shifts out the lowest bit and applies the polynomial when
            // that bit was 1.
            for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFFU] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFU;
}

QByteArray uint32(std::uint32_t value) {
    QByteArray out(4, '\0');
    out[0] = char((value >> 24) & 0xFFU);
    out[1] = char((value >> 16) & 0xFFU);
    out[2] = char((value >> 8) & 0xFFU);
    out[3] = char(value & 0xFFU);
    return out;
}

QByteArray buildITxtChunk(const QString& labelText) {
    QByteArray data("AIGC");
    data.append(5, '\0');  // keyword end, compression flag and method, empty language and translation
    data.append(labelText.toUtf8());
    const QByteArray typed = QByteArray("iTXt") + data;
    // By the PNG format the length counts the data alone, while the checksum covers the type and
    // the data.
    return uint32(std::uint32_t(data.size())) + typed + uint32(crc32(typed));
}

}  // namespace aigc_label_detail

QString aiSharePictureLabel() {
    return buildAigcMetadataJson(QStringLiteral("moss_tally_ai_share_%1").arg(Clock::instance().nowMs()));
}

QByteArray embedAigcMetadataIntoPng(const QByteArray& png, const QString& labelText) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // This check must come before the length bytes are read, as it ensures they exist.
    if (png.size() <= 32 || !png.startsWith(signature) || png.mid(12, 4) != "IHDR") return png;
    const auto* b = reinterpret_cast<const std::uint8_t*>(png.constData());
    const quint64 length =
        (quint64(b[8]) << 24) | (quint64(b[9]) << 16) | (quint64(b[10]) << 8) | quint64(b[11]);
    // The chunk ends after 8 signature bytes, 4 of length, 4 of type, the data and 4 of checksum.
    // The usual length 13 gives 33. The sum is done in 64 bits, so even the largest 32-bit length
    // cannot wrap past the size check below.
    const quint64 end = 20 + length;
    if (end > quint64(png.size())) return png;
    return png.left(qsizetype(end)) + aigc_label_detail::buildITxtChunk(labelText) + png.mid(qsizetype(end));
}
