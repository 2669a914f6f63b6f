// CD tracks in a build without FFmpeg (the browser build, for now): no
// track file opens, so CD music plays as a missing track does.
#include "sound/cd_track.h"

namespace tarv {

std::unique_ptr<CdTrackSource> CdTrackSource::open(const std::filesystem::path&, bool) {
    return nullptr;
}

CdTrackSource::~CdTrackSource() = default;
bool CdTrackSource::decode_more() {
    return false;
}
bool CdTrackSource::rewind() {
    return false;
}
size_t CdTrackSource::read(int16_t*, size_t) {
    return 0;
}

}  // namespace tarv
