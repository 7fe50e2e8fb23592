#pragma once

// The implicit AIGC label that AI share pictures carry: a JSON text in a PNG iTXt chunk under the
// keyword "AIGC", standing right after IHDR.

#include <QByteArray>
#include <QString>
#include <cstdint>

// The service provider's registered name, a build setting.
QString aigcProviderName();

// {"AIGC":{"Label":"1","ContentProducer":…,"ProduceID":id,"ReservedCode1":"",
// "ContentPropagator":…,"PropagateID":id,"ReservedCode2":""}}, compact, in this member order.
QString buildAigcMetadataJson(const QString& labelId);

// The label of an AI conversation's share picture made now (its id is "moss_tally_ai_share_" and the
// time in milliseconds).
QString aiSharePictureLabel();

// `png` with the label chunk inserted right after its IHDR chunk; the bytes unchanged when they are
// 32 bytes or fewer, lack the PNG signature, do not start with IHDR or cut the IHDR chunk short.
QByteArray embedAigcMetadataIntoPng(const QByteArray& png, const QString& labelText);

namespace aigc_label_detail {
// The whole iTXt chunk: length, type, keyword "AIGC", the four zero separators, the text, CRC.
QByteArray buildITxtChunk(const QString& labelText);
// The PNG CRC-32 (reflected 0xEDB88320, start all ones, result inverted).
std::uint32_t crc32(const QByteArray& bytes);
// Four bytes, most significant first.
QByteArray uint32(std::uint32_t value);
}  // namespace aigc_label_detail
