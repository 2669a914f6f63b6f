// The calls between the browser platform (web_platform.cpp) and the page
// (web/page.js, reached as Module.tarvPage). Each call is thin: the page
// owns the DOM, the events and the audio worklet.
mergeInto(LibraryManager.library, {
  // Sleeping: the engine's stack waits while the browser runs. The page's
  // engine suspends it with the browser's promise integration for
  // WebAssembly (a suspending import; the page calls main through
  // WebAssembly.promising); its fallback for browsers without that saves and
  // restores the stack with Asyncify.
  $tarv_web_sleep_promise: function(ms) {
    return new Promise(function(ok) { setTimeout(ok, ms); });
  },
#if ASYNCIFY
  tarv_web_sleep__deps: ['$Asyncify', '$tarv_web_sleep_promise'],
  tarv_web_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) { tarv_web_sleep_promise(ms).then(wakeUp); });
  },
#else
  tarv_web_sleep__deps: ['$tarv_web_sleep_promise'],
  tarv_web_sleep: function() {
    throw new Error('tarv_web_sleep needs WebAssembly.Suspending');
  },
  tarv_web_sleep__postset: 'if (typeof WebAssembly.Suspending == "function") ' +
      '_tarv_web_sleep = new WebAssembly.Suspending(tarv_web_sleep_promise);',
#endif
  tarv_web_open_canvas: function(width, height) {
    Module.tarvPage.openCanvas(width, height);
  },
  tarv_web_close_canvas: function() {
    Module.tarvPage.closeCanvas();
  },
  tarv_web_set_title: function(text) {
    Module.tarvPage.setTitle(UTF8ToString(text));
  },
  tarv_web_screen_size: function(size) {
    var s = Module.tarvPage.screenSize();
    HEAP32[size >> 2] = s[0];
    HEAP32[(size >> 2) + 1] = s[1];
  },
  tarv_web_output_size: function(size) {
    var s = Module.tarvPage.outputSize();
    HEAP32[size >> 2] = s[0];
    HEAP32[(size >> 2) + 1] = s[1];
  },
  tarv_web_set_fullscreen: function(on) {
    return Module.tarvPage.setFullscreen(on != 0) ? 1 : 0;
  },
  // geometry: picture w h, canvas w h, offset x y, target x y w h, filter,
  // whole scale, changed x y w h.
  tarv_web_draw: function(rgba, geometry) {
    var g = HEAP32.subarray(geometry >> 2, (geometry >> 2) + 16);
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, g[0] * g[1] * 4);
    Module.tarvPage.draw(pixels, Array.from(g));
  },
  // fields: type, vk, repeat, x, y, button, delta (see kEventTypes).
  tarv_web_next_event: function(fields, text, capacity) {
    var e = Module.tarvPage.nextEvent();
    if (!e) return 0;
    var f = [e.type, e.vk || 0, e.repeat ? 1 : 0, e.x || 0, e.y || 0, e.button || 0,
             e.delta || 0, 0];
    for (var i = 0; i < 8; ++i) HEAP32[(fields >> 2) + i] = f[i];
    stringToUTF8(e.text || '', text, capacity);
    return 1;
  },
  tarv_web_box_open: function(icon, buttons, title, text) {
    Module.tarvPage.openBox(icon, buttons, UTF8ToString(title), UTF8ToString(text));
  },
  tarv_web_box_answer: function() {
    return Module.tarvPage.boxAnswer();
  },
  tarv_web_settings_open: function(json) {
    Module.tarvPage.openSettings(JSON.parse(UTF8ToString(json)));
  },
  // -1 while the dialog is open; then 1 for start, 0 for quit, with the
  // choice and the switch in fields.
  tarv_web_settings_answer: function(fields) {
    var a = Module.tarvPage.settingsAnswer();
    if (!a) return -1;
    HEAP32[fields >> 2] = a.choice;
    HEAP32[(fields >> 2) + 1] = a.on ? 1 : 0;
    return a.start ? 1 : 0;
  },
  tarv_web_settings_close: function() {
    Module.tarvPage.closeSettings();
  },
  tarv_web_set_cursor: function(shape, pixels, width, height, hotX, hotY) {
    var image = null;
    if (shape == 3) image = HEAPU32.slice(pixels >> 2, (pixels >> 2) + width * height);
    Module.tarvPage.setCursor(shape, image, width, height, hotX, hotY);
  },
  tarv_web_text_input: function(on) {
    Module.tarvPage.textInput(on != 0);
  },
  tarv_web_audio_open: function(rate) {
    return Module.tarvPage.audioOpen(rate) ? 1 : 0;
  },
  tarv_web_audio_ahead: function() {
    return Module.tarvPage.audioAhead();
  },
  tarv_web_audio_push: function(frames, count) {
    Module.tarvPage.audioPush(HEAP16.slice(frames >> 1, (frames >> 1) + count * 2));
  },
  tarv_web_audio_close: function() {
    Module.tarvPage.audioClose();
  },
  tarv_web_finished: function(code) {
    Module.tarvPage.finished(code);
  },
  tarv_web_open_url: function(url) {
    return Module.tarvPage.openUrl(UTF8ToString(url)) ? 1 : 0;
  },
});
