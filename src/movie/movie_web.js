// The page's side of the browser build's films (movie_page_web.h): a video
// element decodes the pictures, the audio decoder the whole sound track at
// 44100 Hz. The frame rate, which the element does not tell, is read from
// the container (WebM, MP4, Ogg); 25 when it says nothing.
mergeInto(LibraryManager.library, {
  $TarvFilms: {
    films: {},
    next: 1,
    canvas: null,

    // Frames a second from the container's own records, or 0.
    frameRate: function(b) {
      var u32 = function(at) { return ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0; };
      var str = function(at) { return String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]); };
      // Matroska/WebM: a video track's DefaultDuration (nanoseconds a frame).
      if (u32(0) === 0x1A45DFA3) {
        var vint = function(at, keepMarker) {
          var first = b[at], len = 1;
          while (len <= 8 && !(first & (0x80 >> (len - 1)))) ++len;
          if (len > 8) return null;
          var v = keepMarker ? first : first & (0xFF >> len), unknown = (v === (0xFF >> len));
          for (var i = 1; i < len; ++i) { v = v * 256 + b[at + i]; if (b[at + i] !== 0xFF) unknown = false; }
          return {v: v, len: len, unknown: unknown};
        };
        var walk = function(from, to, depth) {
          var type = 0, duration = 0;
          for (var at = from; at < to && depth < 6;) {
            var id = vint(at, true); if (!id) return 0;
            var size = vint(at + id.len, false); if (!size) return 0;
            var body = at + id.len + size.len, end = size.unknown ? to : Math.min(to, body + size.v);
            if (id.v === 0x18538067 || id.v === 0x1654AE6B) {  // Segment, Tracks
              var r = walk(body, end, depth + 1); if (r) return r;
            } else if (id.v === 0xAE) {  // TrackEntry
              var r2 = walk(body, end, depth + 1); if (r2) return r2;
            } else if (id.v === 0x83) {  // TrackType
              type = b[body];
            } else if (id.v === 0x23E383) {  // DefaultDuration
              for (var k = body; k < end; ++k) duration = duration * 256 + b[k];
            }
            at = end;
          }
          return type === 1 && duration > 0 ? 1e9 / duration : 0;
        };
        return walk(0, b.length, 0);
      }
      // MP4: the video track's time scale and its first sample duration.
      if (str(4) === 'ftyp') {
        var box = function(from, to, path) {
          for (var at = from; at + 8 <= to;) {
            var size = u32(at), kind = str(at + 4), end = size === 0 ? to : at + size;
            if (size !== 0 && size < 8) return null;
            if (kind === path[0]) return path.length === 1 ? at + 8 : box(at + 8, Math.min(end, to), path.slice(1));
            at = end;
          }
          return null;
        };
        var moov = box(0, b.length, ['moov']);
        if (moov === null) return 0;
        for (var at = moov - 8, end = at + u32(at), t = moov; t + 8 <= end; t += u32(t)) {
          if (u32(t) < 8) break;
          if (str(t + 4) !== 'trak') continue;
          var tend = t + u32(t), hdlr = box(t + 8, tend, ['mdia', 'hdlr']);
          if (hdlr === null || str(hdlr + 8) !== 'vide') continue;
          var mdhd = box(t + 8, tend, ['mdia', 'mdhd']);
          var stts = box(t + 8, tend, ['mdia', 'minf', 'stbl', 'stts']);
          if (mdhd === null || stts === null || u32(stts + 4) === 0) return 0;
          var scale = b[mdhd] === 1 ? u32(mdhd + 20) : u32(mdhd + 12), delta = u32(stts + 12);
          return delta > 0 ? scale / delta : 0;
        }
        return 0;
      }
      // Ogg Theora: the identification header's frame rate fraction.
      for (var i = 0; i + 30 < Math.min(b.length, 4096); ++i) {
        if (b[i] === 0x80 && String.fromCharCode.apply(null, b.subarray(i + 1, i + 7)) === 'theora') {
          var d = u32(i + 26);
          return d > 0 ? u32(i + 22) / d : 0;
        }
      }
      return 0;
    },

    open: function(bytes) {
      var url = URL.createObjectURL(new Blob([bytes]));
      var video = document.createElement('video');
      video.muted = true;
      video.preload = 'auto';
      video.playsInline = true;
      var picture = new Promise(function(ok) {
        var done = function(good) { clearTimeout(timer); ok(good); };
        var timer = setTimeout(function() { done(false); }, 20000);
        video.onloadeddata = function() { done(video.videoWidth > 0 && video.videoHeight > 0); };
        video.onerror = function() { done(false); };
        video.src = url;
      });
      var sound = new Promise(function(ok) {
        var context;
        try {
          context = new OfflineAudioContext(2, 1, 44100);
        } catch (e) {
          ok(null);
          return;
        }
        context.decodeAudioData(bytes.buffer.slice(0)).then(function(buffer) {
          if (!buffer.length) return ok(null);
          var left = buffer.getChannelData(0);
          ok([left, buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left]);
        }, function() { ok(null); });
      });
      var films = this;
      return Promise.all([picture, sound]).then(function(got) {
        if (!got[0]) { video.removeAttribute('src'); video.load(); URL.revokeObjectURL(url); video = null; }
        if (!video && !got[1]) return null;
        var rate = films.frameRate(bytes) || 25;
        var film = {id: films.next++, refs: 1, url: url, video: video, sound: got[1], rate: rate,
                    realTime: false, clockStart: null, clockFrom: 0, presented: -1,
                    frames: video && isFinite(video.duration) ? Math.round(video.duration * rate) : 0};
        films.films[film.id] = film;
        return film;
      });
    },
    // Copies the picture on show into the film's RGBA buffer: through a
    // video frame where the browser has them (no canvas: a quarter of the
    // cost), else by drawing it on a canvas.
    copy: function(f) {
      var v = f.video, films = this;
      var sized = function(w, h) {
        if (!f.rgba || f.rgbaWidth !== w || f.rgbaHeight !== h) {
          f.rgba = new Uint8Array(w * h * 4);
          f.rgbaWidth = w;
          f.rgbaHeight = h;
        }
        return f.rgba;
      };
      var viaCanvas = function() {
        var w = v.videoWidth, h = v.videoHeight, c = films.canvas;
        if (!c) c = films.canvas = document.createElement('canvas');
        if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
        var g = c.getContext('2d', {willReadFrequently: true});
        g.drawImage(v, 0, 0, w, h);
        sized(w, h).set(g.getImageData(0, 0, w, h).data);
      };
      if (typeof VideoFrame !== 'function' || films.noFrames) {
        viaCanvas();
        return Promise.resolve();
      }
      var frame;
      try {
        frame = new VideoFrame(v);
      } catch (e) {
        viaCanvas();
        return Promise.resolve();
      }
      var r = frame.visibleRect;
      return frame.copyTo(sized(r.width, r.height), {format: 'RGBA'}).then(function() {
        frame.close();
      }, function() {
        frame.close();
        films.noFrames = true;  // no conversion to RGBA here: canvases from now on
        viaCanvas();
      });
    },
    info: function(film, out) {
      var f = this.films[film];
      var v = f && f.video;
      var values = [v ? 1 : 0, f && f.sound ? 1 : 0, v ? v.videoWidth : 0, v ? v.videoHeight : 0,
                    f ? Math.round(f.rate * 1000) : 0];
      for (var i = 0; i < 5; ++i) HEAP32[(out >> 2) + i] = values[i];
    },
  },

  $tarv_movie_open_promise__deps: ['$TarvFilms'],
  $tarv_movie_open_promise: function(bytes, size, info) {
    return TarvFilms.open(HEAPU8.slice(bytes, bytes + size)).then(function(film) {
      if (film) TarvFilms.info(film.id, info);
      return film ? film.id : 0;
    }, function() { return 0; });
  },
#if ASYNCIFY
  tarv_movie_open__deps: ['$Asyncify', '$tarv_movie_open_promise'],
  tarv_movie_open: function(bytes, size, info) {
    return Asyncify.handleSleep(function(wakeUp) { tarv_movie_open_promise(bytes, size, info).then(wakeUp); });
  },
#else
  tarv_movie_open__deps: ['$tarv_movie_open_promise'],
  tarv_movie_open: function() {
    throw new Error('tarv_movie_open needs WebAssembly.Suspending');
  },
  tarv_movie_open__postset: 'if (typeof WebAssembly.Suspending == "function") ' +
      '_tarv_movie_open = new WebAssembly.Suspending(tarv_movie_open_promise);',
#endif
  tarv_movie_info__deps: ['$TarvFilms'],
  tarv_movie_info: function(film, info) {
    TarvFilms.info(film, info);
  },
  tarv_movie_retain__deps: ['$TarvFilms'],
  tarv_movie_retain: function(film) {
    var f = TarvFilms.films[film];
    if (f) ++f.refs;
  },
  tarv_movie_release__deps: ['$TarvFilms'],
  tarv_movie_release: function(film) {
    var f = TarvFilms.films[film];
    if (!f || --f.refs > 0) return;
    if (f.video) { f.video.removeAttribute('src'); f.video.load(); }
    URL.revokeObjectURL(f.url);
    delete TarvFilms.films[film];
  },
  tarv_movie_clock__deps: ['$TarvFilms'],
  tarv_movie_clock: function(film, on) {
    var f = TarvFilms.films[film];
    if (!f) return;
    if (on >= 0) f.realTime = on > 0;
    f.clockStart = null;
    if (f.video && !f.video.paused) f.video.pause();
  },
  // Moves the element to the middle of frame `number` and waits until it
  // shows it (a seek that never ends gives up after a few seconds). On a
  // real clock, the picture due by now when `number` is overdue (the first
  // picture asked for starts the clock).
  $tarv_movie_show_promise__deps: ['$TarvFilms'],
  $tarv_movie_show_promise: function(film, number) {
    return new Promise(function(wakeUp) {
      var f = TarvFilms.films[film];
      if (f && f.realTime) {
        var now = performance.now();
        if (f.clockStart === null) { f.clockStart = now; f.clockFrom = number; }
        number = Math.max(number, f.clockFrom + Math.floor((now - f.clockStart) * f.rate / 1000));
      }
      if (!f || !f.video || number >= f.frames) { wakeUp(0); return; }
      var v = f.video, timer = 0;
      // Playing on a real clock: the element decodes each picture once; the
      // picture asked for (or a later one) is taken as the element shows it.
      if (f.realTime && !v.paused && !v.ended && number >= f.presented &&
          number - f.presented < f.rate) {
        var take = function() {
          if (f.presented < number && !v.paused && !v.ended) { v.requestVideoFrameCallback(seen); return; }
          clearTimeout(timer);
          TarvFilms.copy(f).then(function() { wakeUp(Math.max(number, f.presented) + 1); });
        };
        var seen = function(now, meta) { f.presented = Math.round(meta.mediaTime * f.rate); take(); };
        timer = setTimeout(function() { f.presented = number; take(); }, 500);
        take();
        return;
      }
      var done = function() {
        clearTimeout(timer);
        v.onseeked = null;
        f.presented = number;
        if (f.realTime) v.play().catch(function() {});
        TarvFilms.copy(f).then(function() { wakeUp(number + 1); });
      };
      timer = setTimeout(done, 5000);
      v.onseeked = done;
      if (!v.paused) v.pause();
      v.currentTime = (number + 0.5) / f.rate;
    });
  },
#if ASYNCIFY
  tarv_movie_show__deps: ['$Asyncify', '$tarv_movie_show_promise'],
  tarv_movie_show: function(film, number) {
    return Asyncify.handleSleep(function(wakeUp) { tarv_movie_show_promise(film, number).then(wakeUp); });
  },
#else
  tarv_movie_show__deps: ['$tarv_movie_show_promise'],
  tarv_movie_show: function() {
    throw new Error('tarv_movie_show needs WebAssembly.Suspending');
  },
  tarv_movie_show__postset: 'if (typeof WebAssembly.Suspending == "function") ' +
      '_tarv_movie_show = new WebAssembly.Suspending(tarv_movie_show_promise);',
#endif
  tarv_movie_picture_size__deps: ['$TarvFilms'],
  tarv_movie_picture_size: function(film, size) {
    var f = TarvFilms.films[film];
    HEAP32[size >> 2] = f && f.rgba ? f.rgbaWidth : 0;
    HEAP32[(size >> 2) + 1] = f && f.rgba ? f.rgbaHeight : 0;
  },
  tarv_movie_pixels__deps: ['$TarvFilms'],
  tarv_movie_pixels: function(film, rgba) {
    var f = TarvFilms.films[film];
    if (f && f.rgba) HEAPU8.set(f.rgba, rgba);
  },
  tarv_movie_sound__deps: ['$TarvFilms'],
  tarv_movie_sound: function(film, from, frames, left, right) {
    var f = TarvFilms.films[film];
    if (!f || !f.sound) return 0;
    var n = Math.max(0, Math.min(frames, f.sound[0].length - from));
    if (n > 0) {
      HEAPF32.set(f.sound[0].subarray(from, from + n), left >> 2);
      HEAPF32.set(f.sound[1].subarray(from, from + n), right >> 2);
    }
    return n;
  },
});
