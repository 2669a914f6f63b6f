// Films for the browser: which ones the page plays as they are, and the
// conversion of the others into WebM (VP8 pictures, Vorbis sound) at their
// own size, frame rate and sample rate.
#pragma once

#include <filesystem>
#include <string>

namespace tarvkit {

struct FilmProbe {
    enum Verdict { kPlays, kConvert, kUnreadable };
    Verdict verdict = kUnreadable;
    std::string format;  // what it holds, e.g. "MPEG-4 part 2"; empty when unreadable
    std::string why;     // when unreadable
};

// Reads the film's headers: WebM with VP8 or VP9 and Vorbis, Opus or no
// sound plays as it is; any other film that FFmpeg reads is to be converted.
FilmProbe probe_film(const std::filesystem::path& film);

struct FilmResult {
    long long frames = 0;  // pictures written
    double seconds = 0;    // how long the converted film lasts
    double stated = 0;     // how long the film says it lasts (0: it does not say)
    std::string why;       // when it failed
};

// Writes `film` converted into WebM at `out`; false with `result.why` when
// it could not be read or encoded (what `out` holds then is of no use).
bool convert_film(const std::filesystem::path& film, const std::filesystem::path& out,
                  FilmResult& result);

}  // namespace tarvkit
