// IPTC records: parsed from and built into the blocks of JPEG APP13 markers (in a
// Photoshop 3.0 wrapper) and of the TIFF IPTC tag (bare records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imageio/ioparams.h"

namespace velmora {

// Empties the list and adds every record of the block: within the 8BIM IPTC resource
// when the block has the Photoshop wrapper, else from the first byte 28 on, up to the
// first record that runs past the end. The changed-by-the-user flag ends cleared.
void ParseIptc(const uint8_t* data, size_t length, TIEIptcList& list);

// With the Photoshop 3.0 / 8BIM wrapper or bare records after a record version. Every
// record but the record version and the empty ones, padded to an even length. An empty
// list gives no data.
std::vector<uint8_t> BuildIptc(const TIEIptcList& list, bool photoshopWrapper);

}  // namespace velmora
