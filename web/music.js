// MIDI music for the engine (its calls are in src/sound/midi_synth_web.js):
// FluidSynth's WebAssembly module (libfluidsynth.js beside the page) and
// the SoundFont are loaded on the first play, not before. The SoundFont is
// the one the player picked (kept in IndexedDB, so a large one need not be
// fetched again), else the site's soundfont.sf2, or a file the engine was
// told to use (--soundfont). Each play gets a synth of its own; a
// SoundFont is written into the module's file system once, so later synths
// share its samples.
'use strict';
const TarvMusic = (() => {
  const PAGE_SOUNDFONT = '(the page\'s SoundFont)';  // as midi_synth_web.cpp names it
  const DB = 'tarv-music', STORE = 'soundfont', KEY = 'picked';
  const api = {module: null};
  let loading = null;
  const fonts = new Map();  // SoundFont name -> (a promise of) its file in the module's file system
  let files = 0;
  let scratch = 0, scratchFrames = 0;

  // The module, run inside a function of its own: it keeps its state in a
  // variable named Module, which must not become the page's.
  function loadModule() {
    if (!loading) {
      loading = fetch('libfluidsynth.js').then((r) => {
        if (!r.ok) throw new Error(`the synthesizer (libfluidsynth.js) is not on this site (${r.status})`);
        return r.text();
      }).then((code) => new Promise((ok, bad) => {
        const m = {print: () => {}, printErr: (t) => console.warn('synthesizer: ' + t),
                   onRuntimeInitialized: () => ok(m), onAbort: (what) => bad(new Error(String(what)))};
        new Function('Module', code + '\n;return Module;')(m);
      })).then((m) => { api.module = m; return m; });
      loading.catch(() => { loading = null; });
    }
    return loading;
  }

  function openStore() {
    return new Promise((ok, bad) => {
      const r = indexedDB.open(DB, 1);
      r.onupgradeneeded = () => r.result.createObjectStore(STORE);
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
  }
  async function storeRequest(mode, act) {
    const db = await openStore();
    try {
      return await new Promise((ok, bad) => {
        const r = act(db.transaction(STORE, mode).objectStore(STORE));
        r.onsuccess = () => ok(r.result);
        r.onerror = () => bad(r.error);
      });
    } finally {
      db.close();
    }
  }
  const picked = () => storeRequest('readonly', (s) => s.get(KEY)).catch(() => null);

  async function soundFontBytes(name, engineFS) {
    if (name !== PAGE_SOUNDFONT) {
      try {
        return engineFS.readFile(name);
      } catch (e) {
        throw new Error(`SoundFont ${name} not found`);
      }
    }
    const own = await picked();
    if (own) return new Uint8Array(await own.data.arrayBuffer());
    const r = await fetch('soundfont.sf2');
    if (!r.ok) throw new Error('no SoundFont: this site has no soundfont.sf2 and none was picked');
    return new Uint8Array(await r.arrayBuffer());
  }

  // The settings the desktop's synth has (midi_synth.cpp), so both play alike.
  api.applySettings = (settings) => {
    const f = api.module;
    f.ccall('fluid_settings_setnum', 'number', ['number', 'string', 'number'],
            [settings, 'synth.sample-rate', 44100]);
    for (const [key, value] of [['synth.cpu-cores', 1], ['synth.threadsafe-api', 0],
                                ['synth.lock-memory', 0], ['synth.dynamic-sample-loading', 0]]) {
      f.ccall('fluid_settings_setint', 'number', ['number', 'string', 'number'],
              [settings, key, value]);
    }
  };

  // The SoundFont's file in the module's file system, written once.
  function fontFile(name, engineFS) {
    if (!fonts.has(name)) {
      const made = Promise.all([loadModule(), soundFontBytes(name, engineFS)]).then(([f, bytes]) => {
        const file = '/soundfont' + files++ + '.sf2';
        f.FS.writeFile(file, bytes);
        return file;
      });
      made.catch(() => fonts.delete(name));
      fonts.set(name, made);
    }
    return fonts.get(name);
  }

  // Loads the synthesizer and the page's SoundFont before the first song,
  // for a game that has MIDI files: a synth that holds the SoundFont for
  // the page's lifetime keeps its samples loaded, so a play only reads the
  // SoundFont's instruments again (a fifth of a second for a small one).
  let keeper = null;
  api.preload = () => {
    if (!keeper) keeper = api.openSynth(PAGE_SOUNDFONT, null).catch(() => { keeper = null; });
  };

  api.openSynth = async (name, engineFS) => {
    const file = await fontFile(name, engineFS);
    const f = api.module;
    const settings = f._new_fluid_settings();
    if (!settings) throw new Error('the synthesizer could not be set up');
    api.applySettings(settings);
    const synth = f._new_fluid_synth(settings);
    if (!synth) {
      f._delete_fluid_settings(settings);
      throw new Error('the synthesizer could not be set up');
    }
    if (f.ccall('fluid_synth_sfload', 'number', ['number', 'string', 'number'], [synth, file, 1]) < 0) {
      api.closeSynth(synth, settings);
      throw new Error(`SoundFont ${name} could not be loaded`);
    }
    return {synth, settings};
  };

  api.closeSynth = (synth, settings) => {
    const f = api.module;
    if (!f) return;
    if (synth) f._delete_fluid_synth(synth);
    if (settings) f._delete_fluid_settings(settings);
  };

  // Two float buffers of `frames` frames in the module's memory.
  api.scratch = (frames) => {
    if (frames > scratchFrames) {
      if (scratch) api.module._free(scratch);
      scratch = api.module._malloc(frames * 8);
      scratchFrames = frames;
    }
    return scratch;
  };

  // The page's control: a SoundFont picked from disk replaces the site's
  // from the next play on (and in later visits).
  function showChoice(text) {
    const label = document.getElementById('tarv-soundfont-name');
    if (label) label.textContent = text;
  }
  function wireControl() {
    const input = document.getElementById('tarv-soundfont');
    if (!input) return;
    picked().then((own) => showChoice(own ? own.name : ''));
    input.onchange = async () => {
      const file = input.files[0];
      if (!file) return;
      try {
        await storeRequest('readwrite', (s) => s.put({name: file.name, data: file}, KEY));
        fonts.delete(PAGE_SOUNDFONT);
        showChoice(file.name + ' (from the next song on)');
      } catch (e) {
        showChoice('not kept: ' + (e.message || e));
      }
    };
  }
  if (typeof document !== 'undefined') {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wireControl);
    else wireControl();
  }
  return api;
})();
