// The calls between the browser build's synthesizer (midi_synth_web.cpp)
// and FluidSynth's own WebAssembly module, which the page's music script
// (web/music.js, the global TarvMusic) loads on the first play. Opening
// waits for that load; everything after it is a plain synchronous call
// into the other module, its results copied across the two memories.
mergeInto(LibraryManager.library, {
  // Opening: a promise of the synthesizer (0 with the error in `error`).
  $tarv_midi_open_promise__deps: ['$FS'],
  $tarv_midi_open_promise: function(soundfont, settingsOut, error, capacity) {
    var name = UTF8ToString(soundfont);
    var music = typeof TarvMusic === 'object' ? TarvMusic : null;
    if (!music) {
      stringToUTF8('this page has no synthesizer', error, capacity);
      return Promise.resolve(0);
    }
    return music.openSynth(name, FS).then(function(made) {
      HEAP32[settingsOut >> 2] = made.settings;
      return made.synth;
    }, function(e) {
      stringToUTF8(String(e && e.message || e), error, capacity);
      return 0;
    });
  },
#if ASYNCIFY
  tarv_midi_open__deps: ['$Asyncify', '$tarv_midi_open_promise'],
  tarv_midi_open: function(soundfont, settingsOut, error, capacity) {
    return Asyncify.handleSleep(function(wakeUp) { tarv_midi_open_promise(soundfont, settingsOut, error, capacity).then(wakeUp); });
  },
#else
  tarv_midi_open__deps: ['$tarv_midi_open_promise'],
  tarv_midi_open: function() {
    throw new Error('tarv_midi_open needs WebAssembly.Suspending');
  },
  tarv_midi_open__postset: 'if (typeof WebAssembly.Suspending == "function") ' +
      '_tarv_midi_open = new WebAssembly.Suspending(tarv_midi_open_promise);',
#endif
  tarv_midi_close: function(synth, settings) {
    TarvMusic.closeSynth(synth, settings);
  },
  tarv_midi_settings: function(settings) {
    TarvMusic.applySettings(settings);
  },
  tarv_midi_send: function(synth, status, data1, data2) {
    var f = TarvMusic.module, ch = status & 15;
    switch (status & 0xF0) {
      case 0x80: f._fluid_synth_noteoff(synth, ch, data1); break;
      case 0x90:
        if (data2 === 0) f._fluid_synth_noteoff(synth, ch, data1);
        else f._fluid_synth_noteon(synth, ch, data1, data2);
        break;
      case 0xA0: f._fluid_synth_key_pressure(synth, ch, data1, data2); break;
      case 0xB0: f._fluid_synth_cc(synth, ch, data1, data2); break;
      case 0xC0: f._fluid_synth_program_change(synth, ch, data1); break;
      case 0xD0: f._fluid_synth_channel_pressure(synth, ch, data1); break;
      case 0xE0: f._fluid_synth_pitch_bend(synth, ch, data1 | (data2 << 7)); break;
    }
  },
  tarv_midi_sysex: function(synth, bytes, size) {
    var f = TarvMusic.module, copy = f._malloc(size);
    f.HEAPU8.set(HEAPU8.subarray(bytes, bytes + size), copy);
    f._fluid_synth_sysex(synth, copy, size, 0, 0, 0, 0);
    f._free(copy);
  },
  tarv_midi_notes_off: function(synth) {
    var f = TarvMusic.module;
    for (var ch = 0; ch < 16; ++ch) {
      f._fluid_synth_cc(synth, ch, 64, 0);  // sustain pedal up, or held notes would hang on
      f._fluid_synth_all_notes_off(synth, ch);
    }
  },
  tarv_midi_render: function(synth, frames, left, right) {
    var f = TarvMusic.module, scratch = TarvMusic.scratch(frames);
    f._fluid_synth_write_float(synth, frames, scratch, 0, 1, scratch + frames * 4, 0, 1);
    var from = scratch >> 2;
    HEAPF32.set(f.HEAPF32.subarray(from, from + frames), left >> 2);
    HEAPF32.set(f.HEAPF32.subarray(from + frames, from + 2 * frames), right >> 2);
  },
});
