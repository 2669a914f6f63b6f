// The page's side of the browser build's films (movie_page_web.h). The
// pictures of a WebM film in VP8 or VP9 (what `tarvkit web` writes) go
// straight from its blocks through the browser's video decoder (WebCodecs):
// one decode a picture, in order, on any clock. Every other film plays in a
// video element, moved to each picture. The audio decoder takes the whole
// sound track at 44100 Hz. The frame rate, which the element does not tell,
// is read from the container (WebM, MP4, Ogg); 25 when it says nothing.
mergeInto(LibraryManager.library, {
  $TarvFilms: {
    films: {},
    next: 1,
    canvas: null,

    // A Matroska/WebM file's first video track and its blocks, or null:
    // {video: {number, codec, width, height, rate, laced, encoded},
    //  blocks: [{data, key}]} (the video track's, in file order).
    matroska: function(b) {
      var vint = function(at, keepMarker) {
        if (at >= b.length) return null;
        var first = b[at], len = 1;
        while (len <= 8 && !(first & (0x80 >> (len - 1)))) ++len;
        if (len > 8 || at + len > b.length) return null;
        var v = keepMarker ? first : first & (0xFF >> len), unknown = (v === (0xFF >> len));
        for (var i = 1; i < len; ++i) { v = v * 256 + b[at + i]; if (b[at + i] !== 0xFF) unknown = false; }
        return {v: v, len: len, unknown: unknown};
      };
      var uint = function(from, to) { for (var v = 0; from < to; ++from) v = v * 256 + b[from]; return v; };
      var scale = 1e6, tracks = [], blocks = [], clusterTime = 0, track = null;
      var walk = function(from, to, depth) {
        for (var at = from; at < to && depth < 8;) {
          var id = vint(at, true); if (!id) return;
          var size = vint(at + id.len, false); if (!size) return;
          var body = at + id.len + size.len, end = size.unknown ? to : Math.min(to, body + size.v);
          switch (id.v) {
            case 0x18538067: case 0x1549A966: case 0x1654AE6B: case 0xE0: case 0xA0:
              walk(body, end, depth + 1);  // Segment, Info, Tracks, Video, BlockGroup
              break;
            case 0x1F43B675: clusterTime = 0; walk(body, end, depth + 1); break;  // Cluster
            case 0xAE:  // TrackEntry
              var entry = {type: 0, number: 0, codec: '', width: 0, height: 0, duration: 0, encoded: false};
              track = entry;
              walk(body, end, depth + 1);
              tracks.push(entry);
              track = null;
              break;
            case 0x2AD7B1: scale = uint(body, end) || 1e6; break;  // TimecodeScale
            case 0xE7: clusterTime = uint(body, end); break;  // Cluster Timecode
            case 0x6D80: if (track) track.encoded = true; break;  // ContentEncodings
            case 0xA3: case 0xA1: {  // SimpleBlock, Block
              var number = vint(body, false);
              if (!number || body + number.len + 3 > end) break;
              var at2 = body + number.len, flags = b[at2 + 2];
              var rel = (b[at2] << 8 | b[at2 + 1]) << 16 >> 16;
              blocks.push({track: number.v, time: (clusterTime + rel) * scale, laced: (flags & 6) !== 0,
                           key: id.v === 0xA3 ? (flags & 0x80) !== 0 : null, data: b.subarray(at2 + 3, end)});
              break;
            }
            default:
              if (track) {
                if (id.v === 0x83) track.type = b[body];
                else if (id.v === 0xD7) track.number = uint(body, end);
                else if (id.v === 0x86) track.codec = String.fromCharCode.apply(null, b.subarray(body, Math.min(end, body + 64)));
                else if (id.v === 0xB0) track.width = uint(body, end);
                else if (id.v === 0xBA) track.height = uint(body, end);
                else if (id.v === 0x23E383) track.duration = uint(body, end);
              }
          }
          at = end;
        }
      };
      walk(0, b.length, 0);
      var video = tracks.filter(function(t) { return t.type === 1; })[0];
      if (!video) return null;
      var own = blocks.filter(function(k) { return k.track === video.number; });
      var rate = video.duration > 0 ? 1e9 / video.duration : 0;
      if (!rate && own.length > 1 && own[own.length - 1].time > own[0].time)
        rate = (own.length - 1) * 1e9 / (own[own.length - 1].time - own[0].time);
      return {video: {number: video.number, codec: video.codec, width: video.width, height: video.height,
                      rate: rate, encoded: video.encoded,
                      laced: own.some(function(k) { return k.laced; })},
              blocks: own};
    },

    // The browser's video decoder for a film's pictures, when it has one
    // for this film: a promise of {config, blocks} or null.
    decodable: function(bytes) {
      var element = /[?&]films=element(&|$)/.test(location.search);  // for the checks
      var m = null;
      try {
        m = !element && typeof VideoDecoder === 'function' && typeof EncodedVideoChunk === 'function' &&
            this.matroska(bytes);
      } catch (e) {
        m = null;  // a file the reader cannot follow: the element tries it
      }
      var codecs = {V_VP8: 'vp8', V_VP9: 'vp09.00.10.08'};
      if (!m || m.video.laced || m.video.encoded || !codecs[m.video.codec] || !m.blocks.length ||
          !(m.video.width > 0 && m.video.height > 0)) return Promise.resolve(null);
      var config = {codec: codecs[m.video.codec], codedWidth: m.video.width, codedHeight: m.video.height};
      // VP8 is always BT.601 video range, which the decoder would otherwise
      // leave unsaid (and the copy to RGBA read as BT.709).
      if (config.codec === 'vp8') {
        config.colorSpace = {primaries: 'smpte170m', transfer: 'smpte170m', matrix: 'smpte170m',
                             fullRange: false};
      }
      // A block in a BlockGroup is a key frame only when nothing refers
      // elsewhere; VP8 and VP9 say it in their own first byte, which is read
      // for those.
      m.blocks.forEach(function(k) {
        var d = k.data;
        if (config.codec === 'vp8') k.key = d.length > 0 && (d[0] & 1) === 0;
        else if (k.key === null) k.key = d.length > 0 && (d[0] & 0xCC) === 0x80;  // profiles 0-2
      });
      return VideoDecoder.isConfigSupported(config).then(function(r) {
        return r && r.supported ? {config: config, blocks: m.blocks, width: m.video.width,
                                   height: m.video.height} : null;
      }, function() { return null; });
    },

    // Frames a second from the container's own records, or 0.
    frameRate: function(b) {
      var u32 = function(at) { return ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0; };
      var str = function(at) { return String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]); };
      // Matroska/WebM: the video track's DefaultDuration, else its blocks' times.
      if (u32(0) === 0x1A45DFA3) {
        var m = this.matroska(b);
        return m && m.video ? m.video.rate : 0;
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
      var films = this;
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
      return this.decodable(bytes).then(function(coded) {
        var url = null, video = null, picture = Promise.resolve(!!coded);
        if (!coded) {
          url = URL.createObjectURL(new Blob([bytes]));
          video = document.createElement('video');
          video.muted = true;
          video.preload = 'auto';
          video.playsInline = true;
          picture = new Promise(function(ok) {
            var done = function(good) { clearTimeout(timer); ok(good); };
            var timer = setTimeout(function() { done(false); }, 20000);
            video.onloadeddata = function() { done(video.videoWidth > 0 && video.videoHeight > 0); };
            video.onerror = function() { done(false); };
            video.src = url;
          });
        }
        return Promise.all([picture, sound]).then(function(got) {
          if (video && !got[0]) { video.removeAttribute('src'); video.load(); video = null; }
          if (url && !video) { URL.revokeObjectURL(url); url = null; }
          if (!video && !coded && !got[1]) return null;
          var rate = films.frameRate(bytes) || 25;
          var frames = coded ? coded.blocks.length
                             : video && isFinite(video.duration) ? Math.round(video.duration * rate) : 0;
          var film = {id: films.next++, refs: 1, url: url, video: video, coded: coded, sound: got[1],
                      rate: rate, realTime: false, clockStart: null, clockFrom: 0, presented: -1,
                      watching: 0, awaited: -1, awaitedSince: 0,
                      frames: frames};
          films.films[film.id] = film;
          return film;
        });
      });
    },
    // The film's RGBA buffer at the picture's size.
    sized: function(f, w, h) {
      if (!f.rgba || f.rgbaWidth !== w || f.rgbaHeight !== h) {
        f.rgba = new Uint8Array(w * h * 4);
        f.rgbaWidth = w;
        f.rgbaHeight = h;
      }
      return f.rgba;
    },
    // Decodes picture `number` of a film the video decoder plays and copies
    // it into the film's RGBA buffer: a promise of true, or false when it
    // does not decode. Goes on from the last picture decoded, or starts
    // again at the key frame before `number` when that is nearer (or when
    // going back); the pictures between are decoded and dropped.
    decode: function(f, number) {
      var c = f.coded, films = this;
      return new Promise(function(done) {
        var key = number;
        while (key > 0 && !c.blocks[key].key) --key;
        if (!c.decoder || c.decoder.state === 'closed') {
          c.decoder = new VideoDecoder({
            output: function(frame) {
              var w = c.waiting, at = Math.round(frame.timestamp);
              if (!w || at !== w.number) { frame.close(); return; }
              c.waiting = null;
              clearTimeout(w.timer);
              var r = frame.visibleRect;
              frame.copyTo(films.sized(f, r.width, r.height), {format: 'RGBA'}).then(function() {
                frame.close();
                w.done(true);
              }, function() {
                frame.close();
                w.done(false);
              });
            },
            error: function() {
              var w = c.waiting;
              c.waiting = null;
              c.fed = -1;  // a closed decoder: a new one for the next picture
              if (w) { clearTimeout(w.timer); w.done(false); }
            }});
          c.fed = -1;
        }
        if (c.fed < 0 || c.fed > number || key > c.fed) {
          if (c.fed >= 0) c.decoder.reset();
          c.decoder.configure(c.config);
          c.fed = key;
        }
        var w = {number: number, done: done, timer: 0};
        c.waiting = w;
        // A decoder that holds its last picture back gives it up on a flush
        // (after which it wants a key frame, so the next picture starts over).
        w.timer = setTimeout(function() {
          if (c.waiting !== w) return;
          c.fed = -1;
          c.decoder.flush().catch(function() {}).then(function() {
            if (c.waiting === w) { c.waiting = null; done(false); }
          });
        }, 250);
        try {
          for (; c.fed <= number; ++c.fed) {
            var k = c.blocks[c.fed];
            c.decoder.decode(new EncodedVideoChunk({type: k.key ? 'key' : 'delta', timestamp: c.fed,
                                                    data: k.data}));
          }
        } catch (e) {
          c.waiting = null;
          clearTimeout(w.timer);
          c.fed = -1;
          done(false);
        }
      });
    },
    // Copies the picture on show into the film's RGBA buffer: through a
    // video frame where the browser has them (no canvas: a quarter of the
    // cost), else by drawing it on a canvas.
    copy: function(f) {
      var v = f.video, films = this;
      var sized = function(w, h) { return films.sized(f, w, h); };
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
    // Keeps `presented` at the picture the playing element shows.
    watch: function(f) {
      var v = f.video;
      if (f.watching) return;
      var seen = function(now, meta) {
        f.presented = Math.max(f.presented, Math.round(meta.mediaTime * f.rate));
        f.watching = v.requestVideoFrameCallback(seen);
      };
      f.watching = v.requestVideoFrameCallback(seen);
    },
    pause: function(f) {
      var v = f.video;
      if (!v) return;
      if (f.watching) v.cancelVideoFrameCallback(f.watching);
      f.watching = 0;
      if (!v.paused) v.pause();
    },
    info: function(film, out) {
      var f = this.films[film];
      var v = f && f.video, c = f && f.coded;
      var values = [v || c ? 1 : 0, f && f.sound ? 1 : 0, v ? v.videoWidth : c ? c.width : 0,
                    v ? v.videoHeight : c ? c.height : 0, f ? Math.round(f.rate * 1000) : 0];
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
    if (f.video) { TarvFilms.pause(f); f.video.removeAttribute('src'); f.video.load(); }
    if (f.coded && f.coded.decoder && f.coded.decoder.state !== 'closed') f.coded.decoder.close();
    if (f.url) URL.revokeObjectURL(f.url);
    delete TarvFilms.films[film];
  },
  tarv_movie_clock__deps: ['$TarvFilms'],
  tarv_movie_clock: function(film, on) {
    var f = TarvFilms.films[film];
    if (!f) return;
    if (on >= 0) f.realTime = on > 0;
    f.clockStart = null;
    TarvFilms.pause(f);
  },
  // Takes picture `number`: from the video decoder, or by moving the
  // element to the middle of that frame and waiting until it shows it (a
  // seek that never ends gives up after a few seconds). On a real clock,
  // the picture due by now when `number` is overdue (the first picture
  // asked for starts the clock).
  $tarv_movie_show_promise__deps: ['$TarvFilms'],
  $tarv_movie_show_promise: function(film, number) {
    return new Promise(function(wakeUp) {
      var f = TarvFilms.films[film], asked = number;
      if (f && f.realTime) {
        var now = performance.now();
        if (f.clockStart === null) { f.clockStart = now; f.clockFrom = number; }
        number = Math.max(number, f.clockFrom + Math.floor((now - f.clockStart) * f.rate / 1000));
      }
      if (!f || !(f.video || f.coded) || number >= f.frames) { wakeUp(0); return; }
      if (f.coded) {
        TarvFilms.decode(f, number).then(function(good) { wakeUp(good ? number + 1 : 0); });
        return;
      }
      var v = f.video, timer = 0;
      // Playing on a real clock, the element is the clock: it decodes each
      // picture once, and the picture asked for (or a later one) is taken
      // once the element shows it. Until then the answer is "not yet" (-1),
      // so that the engine goes on with its frame (drawing, feeding the
      // sound) instead of waiting; an element that shows nothing new for
      // half a second is taken as it is.
      if (f.realTime && !v.paused && !v.ended && f.presented >= 0 && asked - f.presented < f.rate) {
        TarvFilms.watch(f);
        if (f.presented < asked) {
          var now2 = performance.now();
          if (f.awaited !== asked) { f.awaited = asked; f.awaitedSince = now2; }
          if (now2 - f.awaitedSince < 500) { wakeUp(-1); return; }
          f.presented = asked;
        }
        TarvFilms.copy(f).then(function() { wakeUp(Math.max(asked, f.presented) + 1); });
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
      TarvFilms.pause(f);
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
