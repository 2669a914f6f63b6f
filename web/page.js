// The page around the engine: fetches the game and the fonts into the
// in-memory file system, keeps the user folders in IndexedDB, turns the
// page's pointer, touch and keyboard events into the engine's, draws the
// picture, shows boxes, feeds the audio worklet, and in a headless run
// writes the trace and the final picture into the page.
'use strict';
(() => {
const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
const canvas = $('tarv-canvas');
const stage = $('tarv-stage');
// A low-latency canvas: the browser shows its pixels with fewer copies.
const ctx2d = canvas.getContext('2d', {alpha: false, desynchronized: true});
// The game's canvas at its own size, when the sharp filter blows it up by
// a whole scale into the visible canvas.
const picture = document.createElement('canvas');
const pictureCtx = picture.getContext('2d', {alpha: false});
let Module = null;
// How this run began: {} for the game of the URL; the start page (start.js)
// passes its own files and callbacks through TarvPage.play.
let starter = {};
let userRoot = '/user';  // the user folders: one IndexedDB database per root

function showMessage(text) {
  const m = $('tarv-message');
  m.textContent = text;
  m.hidden = false;
  log(text);
}
function fail(text) {
  showMessage(text);
  $('tarv-result').textContent = JSON.stringify({error: text});
  document.body.dataset.tarvDone = 'error';
}
// The engine's standard output and error, kept in the page for reading.
function log(text) {
  const pre = $('tarv-log');
  if (pre.textContent.length < 100000) pre.textContent += text + '\n';
}
function notice(text, onClick) {
  const n = $('tarv-notice');
  n.textContent = text;
  n.hidden = !text;
  n.onclick = onClick || null;
}

// --- Virtual-key codes of KeyboardEvent.code -----------------------------
const keyCodes = {
  Backspace: 8, Tab: 9, Enter: 13, NumpadEnter: 13, Pause: 19, CapsLock: 20, Escape: 27,
  Space: 32, PageUp: 33, PageDown: 34, End: 35, Home: 36, ArrowLeft: 37, ArrowUp: 38,
  ArrowRight: 39, ArrowDown: 40, PrintScreen: 44, Insert: 45, Delete: 46,
  MetaLeft: 91, MetaRight: 92, ContextMenu: 93, NumpadMultiply: 106, NumpadAdd: 107,
  NumpadSubtract: 109, NumpadDecimal: 110, NumpadDivide: 111, NumLock: 144, ScrollLock: 145,
  ShiftLeft: 160, ShiftRight: 161, ControlLeft: 162, ControlRight: 163, AltLeft: 164,
  AltRight: 165, Semicolon: 186, Equal: 187, Comma: 188, Minus: 189, Period: 190, Slash: 191,
  Backquote: 192, BracketLeft: 219, Backslash: 220, BracketRight: 221, Quote: 222,
  IntlRo: 226, IntlYen: 220, Convert: 28, NonConvert: 29, KanaMode: 21, Lang1: 21, Lang2: 25,
};
for (let i = 0; i < 26; ++i) keyCodes['Key' + String.fromCharCode(65 + i)] = 65 + i;
for (let i = 0; i < 10; ++i) { keyCodes['Digit' + i] = 48 + i; keyCodes['Numpad' + i] = 96 + i; }
for (let i = 1; i <= 24; ++i) keyCodes['F' + i] = 111 + i;

// --- Events, numbered as the platform's kEventTypes -----------------------
const EV = {close: 0, focusGained: 1, focusLost: 2, keyDown: 3, keyUp: 4, text: 5,
            move: 6, down: 7, up: 8, wheel: 9, hwheel: 10, expose: 11};
const events = [];
let textInput = false;
// Button presses handed to the engine (left, right, middle), for automation.
const pressed = window.tarvPressed = [0, 0, 0];
function push(e) {
  if (events.length >= 4096) return;
  events.push(e);
  if (e.type === EV.down) ++pressed[e.button];
}
// A page point in the drawing area's device pixels, where the engine's fit
// places the picture.
function outputPoint(clientX, clientY) {
  const r = stage.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
  return [Math.floor((clientX - r.left) * dpr), Math.floor((clientY - r.top) * dpr)];
}
function pointerEvent(type, clientX, clientY, button) {
  const [x, y] = outputPoint(clientX, clientY);
  push({type, x, y, button});
}
stage.addEventListener('mousemove', (e) => pointerEvent(EV.move, e.clientX, e.clientY, 0));
stage.addEventListener('mousedown', (e) => {
  canvas.focus();
  startAudio();
  pointerEvent(EV.move, e.clientX, e.clientY, 0);
  pointerEvent(EV.down, e.clientX, e.clientY, [0, 2, 1][e.button] ?? 0);
  e.preventDefault();
});
window.addEventListener('mouseup', (e) => {
  pointerEvent(EV.up, e.clientX, e.clientY, [0, 2, 1][e.button] ?? 0);
});
stage.addEventListener('contextmenu', (e) => e.preventDefault());
let wheelRest = [0, 0];
stage.addEventListener('wheel', (e) => {
  // Notches: a line is a third of one, a pixel a hundredth.
  const unit = e.deltaMode === 1 ? 1 / 3 : e.deltaMode === 2 ? 1 : 1 / 100;
  for (const [axis, delta, type, sign] of [[0, e.deltaY, EV.wheel, -1], [1, e.deltaX, EV.hwheel, 1]]) {
    wheelRest[axis] += delta * unit;
    const notches = Math.trunc(wheelRest[axis]);
    if (notches) { wheelRest[axis] -= notches; push({type, delta: sign * notches}); }
  }
  e.preventDefault();
}, {passive: false});
// While a page dialog (a box, the settings) is open, keys are its own.
const inDialog = () => !!document.querySelector('dialog[open]');
window.addEventListener('keydown', (e) => {
  startAudio();
  if (inDialog()) return;
  const vk = keyCodes[e.code];
  if (vk) push({type: EV.keyDown, vk, repeat: e.repeat});
  if (textInput && e.key.length === 1 && !e.ctrlKey && !e.metaKey) push({type: EV.text, text: e.key});
  if (vk && !e.ctrlKey && !(e.code.startsWith('F') && vk > 111)) e.preventDefault();
});
window.addEventListener('keyup', (e) => {
  const vk = keyCodes[e.code];
  if (vk) push({type: EV.keyUp, vk});
});
window.addEventListener('blur', () => push({type: EV.focusLost}));
window.addEventListener('focus', () => push({type: EV.focusGained}));
document.addEventListener('visibilitychange', () => {
  push({type: document.hidden ? EV.focusLost : EV.focusGained});
  if (document.hidden) syncUser();
});
window.addEventListener('resize', () => push({type: EV.expose}));

// Touch: a tap is a left click where it lands, a two-finger tap a right
// click at the first finger, and a long press shows the pointer (and moves
// it while the finger moves) without clicking.
const marker = $('tarv-pointer');
let touch = null;
function showMarker(t) {
  const r = stage.getBoundingClientRect();
  marker.style.left = (t.clientX - r.left) + 'px';
  marker.style.top = (t.clientY - r.top) + 'px';
  marker.hidden = false;
}
stage.addEventListener('touchstart', (e) => {
  e.preventDefault();
  startAudio();
  const t = e.touches[0];
  if (!touch) {
    touch = {x: t.clientX, y: t.clientY, fingers: e.touches.length, moved: false, long: false};
    touch.timer = setTimeout(() => {
      touch.long = true;
      showMarker(t);
      pointerEvent(EV.move, touch.x, touch.y, 0);
    }, 500);
  }
  touch.fingers = Math.max(touch.fingers, e.touches.length);
}, {passive: false});
stage.addEventListener('touchmove', (e) => {
  e.preventDefault();
  if (!touch) return;
  const t = e.touches[0];
  if (Math.hypot(t.clientX - touch.x, t.clientY - touch.y) > 12) touch.moved = true;
  if (touch.long) { showMarker(t); pointerEvent(EV.move, t.clientX, t.clientY, 0); }
}, {passive: false});
stage.addEventListener('touchend', (e) => {
  e.preventDefault();
  if (!touch || e.touches.length) return;
  clearTimeout(touch.timer);
  if (!touch.long && !touch.moved) {
    const button = touch.fingers >= 2 ? 1 : 0;
    pointerEvent(EV.move, touch.x, touch.y, 0);
    pointerEvent(EV.down, touch.x, touch.y, button);
    pointerEvent(EV.up, touch.x, touch.y, button);
  }
  setTimeout(() => { marker.hidden = true; }, touch.long ? 800 : 0);
  touch = null;
}, {passive: false});

// --- Drawing ------------------------------------------------------------------
// The visible canvas holds the game's canvas at its own size (or, for the
// sharp filter, blown up by the whole scale) and sits where the engine's fit
// puts it; the browser scales it to the page: blocky pixels for nearest and
// whole scales, smooth (bilinear, as the desktop's) otherwise. One copy of
// the changed pixels a picture, no scaling pass of the page's own.
function outputSize() {
  const dpr = window.devicePixelRatio || 1;
  return [Math.max(1, Math.round(stage.clientWidth * dpr)),
          Math.max(1, Math.round(stage.clientHeight * dpr))];
}
// g: picture w h, canvas w h, offset x y, target x y w h, filter (0 nearest,
// 1 linear, 2 sharp), whole scale, changed x y w h (of the picture).
let drawn = 0;     // pictures drawn, for the frame rate in the result
let placed = '';   // where the canvas is now
let shown = {cw: 640, ch: 480, ox: 0, oy: 0};  // the game's canvas, for automation
function draw(pixels, g) {
  let [pw, ph, cw, ch, ox, oy, tx, ty, tw, th, filter, whole, dx, dy, dw, dh] = g;
  ++drawn;
  const staged = filter === 2 && whole > 1 && (tw !== cw * whole || th !== ch * whole);
  const target = staged ? picture : canvas, targetCtx = staged ? pictureCtx : ctx2d;
  if (target.width !== cw || target.height !== ch) {
    target.width = cw;
    target.height = ch;
    [dx, dy, dw, dh] = [0, 0, pw, ph];  // a new canvas starts empty
  }
  targetCtx.putImageData(new ImageData(pixels, pw, ph), ox, oy, dx, dy, dw, dh);
  if (staged) {
    if (canvas.width !== cw * whole || canvas.height !== ch * whole) {
      canvas.width = cw * whole;
      canvas.height = ch * whole;
    }
    ctx2d.imageSmoothingEnabled = false;
    ctx2d.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }
  const dpr = window.devicePixelRatio || 1;
  const smooth = filter === 1 || (filter === 2 && (tw % canvas.width || th % canvas.height) !== 0);
  const place = [tx / dpr, ty / dpr, tw / dpr, th / dpr, smooth].join();
  if (place !== placed) {
    placed = place;
    Object.assign(canvas.style, {left: tx / dpr + 'px', top: ty / dpr + 'px', width: tw / dpr + 'px',
                                 height: th / dpr + 'px', imageRendering: smooth ? 'auto' : 'pixelated'});
  }
  shown = {cw, ch, ox, oy};
}
function setCursor(shape, image, w, h, hx, hy) {
  if (shape === 3) {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const data = new ImageData(w, h);
    for (let i = 0; i < w * h; ++i) {
      const p = image[i];
      data.data.set([(p >>> 16) & 255, (p >>> 8) & 255, p & 255, p >>> 24], i * 4);
    }
    c.getContext('2d').putImageData(data, 0, 0);
    stage.style.cursor = `url(${c.toDataURL()}) ${hx} ${hy}, auto`;
  } else {
    stage.style.cursor = ['none', 'default', 'wait', 'pointer'][shape + 1];
  }
}
function setFullscreen(on) {
  try {
    if (on && !document.fullscreenElement) stage.requestFullscreen().catch(() => {});
    if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
    return true;
  } catch (e) {
    return false;
  }
}
$('tarv-fullscreen').onclick = () => stage.requestFullscreen().catch(() => {});

// --- Boxes ----------------------------------------------------------------------
let boxAnswer = -1;
function openBox(icon, buttons, title, text) {
  const names = [['OK', 0]], labels = [
    [['OK', 0]], [['OK', 0], ['Cancel', 1]], [['Yes', 2], ['No', 3]],
    [['Yes', 2], ['No', 3], ['Cancel', 1]]][buttons] || names;
  $('tarv-box-title').textContent = title;
  $('tarv-box-text').textContent = text;
  const row = $('tarv-box-buttons');
  row.textContent = '';
  for (const [label, answer] of labels) {
    const b = document.createElement('button');
    b.textContent = label;
    b.onclick = () => { boxAnswer = answer; $('tarv-box').close(); };
    row.appendChild(b);
  }
  const box = $('tarv-box');
  box.oncancel = () => { boxAnswer = labels[labels.length - 1][1]; };
  boxAnswer = -1;
  box.showModal();
}

// --- The settings dialog ---------------------------------------------------------
// The engine's start-up settings as a form: the display choices (some may
// be disabled), the switch, and the start and quit buttons; Escape quits.
let settingsAnswer = null;
function openSettings(form) {
  const dialog = $('tarv-settings');
  const element = (tag, text) => {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const body = element('form');
  body.method = 'dialog';
  body.appendChild(element('h2', form.title));
  for (const line of form.lines) body.appendChild(element('p', line));
  const choices = form.choices.map((text, i) => {
    const label = element('label'), radio = element('input');
    radio.type = 'radio';
    radio.name = 'choice';
    radio.checked = i === form.choice;
    radio.disabled = !form.enabled[i];
    label.append(radio, ' ' + text);
    body.appendChild(label);
    return radio;
  });
  const switchLabel = element('label'), toggle = element('input');
  toggle.type = 'checkbox';
  toggle.checked = form.on;
  switchLabel.append(toggle, ' ' + form.switch);
  body.appendChild(switchLabel);
  const answer = (start) => {
    const chosen = choices.findIndex((r) => r.checked);
    settingsAnswer = {start, choice: chosen < 0 ? form.choice : chosen, on: toggle.checked};
  };
  const row = element('div');
  for (const [text, start] of [[form.start, true], [form.quit, false]]) {
    const b = element('button', text);
    b.value = start ? 'start' : 'quit';
    b.onclick = () => answer(start);
    row.appendChild(b);
  }
  body.appendChild(row);
  dialog.textContent = '';
  dialog.appendChild(body);
  dialog.oncancel = () => answer(false);
  settingsAnswer = null;
  document.title = form.title;
  dialog.showModal();
  row.firstChild.focus();
}
function closeSettings() {
  if ($('tarv-settings').open) $('tarv-settings').close();
}

// --- Sound ----------------------------------------------------------------------
const audio = {ctx: null, node: null, pushed: 0, played: 0, ready: false, capture: null};
function startAudio() {
  if (audio.ctx && audio.ctx.state === 'suspended') audio.ctx.resume();
}
function audioOpen(rate) {
  if (!window.AudioContext || !window.AudioWorkletNode) return false;
  try {
    audio.ctx = new AudioContext({sampleRate: rate});
  } catch (e) {
    return false;
  }
  audio.ctx.audioWorklet.addModule('audio-worklet.js').then(() => {
    audio.node = new AudioWorkletNode(audio.ctx, 'tarv-output', {outputChannelCount: [2]});
    audio.node.connect(audio.ctx.destination);
    audio.node.port.onmessage = (e) => {
      if (e.data.played !== undefined) audio.played = e.data.played;
      if (e.data.captured) {
        audio.capture = e.data.captured;
        if (audio.onCapture) audio.onCapture(audio.capture);
      }
    };
    const seconds = Number(params.get('capture') || 0);
    if (seconds > 0) audio.node.port.postMessage({capture: Math.round(seconds * rate)});
    audio.ready = true;
  }, () => notice('The sound could not start in this browser.'));
  const update = () => {
    if (audio.ctx.state === 'suspended') notice('Click, tap or press a key to hear the sound.', startAudio);
    else if ($('tarv-notice').textContent.startsWith('Click')) notice('');
  };
  audio.ctx.onstatechange = update;
  update();
  return true;
}
function audioAhead() {
  if (!audio.ready || audio.ctx.state !== 'running') return -1;
  return Math.max(0, audio.pushed - audio.played);
}
function audioPush(frames) {
  if (!audio.node) return;
  audio.pushed += frames.length / 2;
  audio.node.port.postMessage({frames}, [frames.buffer]);
}
function audioClose() {
  audio.ready = false;
  if (!audio.ctx || audio.closing) return;  // the engine closes its output twice at the end
  // A capture asked for is fetched from the worklet before it goes.
  const ctx = audio.ctx;
  if (audio.node && params.has('capture') && !audio.capture) {
    audio.closing = takeCapture().then(() => ctx.close());
  } else {
    audio.closing = ctx.close();
  }
}

// --- Files ---------------------------------------------------------------------
// The user folders live in IndexedDB; every file the engine closes, renames
// or removes under /user is written through at once.
let syncing = false, syncAgain = false, storageFailed = false;
let syncWaiters = [];  // called once everything written so far is stored
let syncEnd = null;    // ends the write in progress
function syncUser(then) {
  if (then) syncWaiters.push(then);
  if (!Module || !Module.FS) return;
  if (syncing) { syncAgain = true; return; }
  syncing = true;
  let ended = false;
  syncEnd = (err) => {
    if (ended) return;
    ended = true;
    syncEnd = null;
    syncing = false;
    if (err) {
      storageFailed = true;
      notice(`Saving to the browser's storage failed (${err.name || 'Error'}: ${err.message || err}). ` +
             'The save is kept in this tab: export it before closing.');
    } else if (storageFailed) {
      storageFailed = false;
      notice('');
    }
    if (syncAgain) { syncAgain = false; syncUser(); return; }
    const waiters = syncWaiters;
    syncWaiters = [];
    waiters.forEach((w) => w());
  };
  Module.FS.syncfs(false, syncEnd);
}
// A full quota aborts the write's transaction, which the file system's
// IndexedDB layer does not report: the abort ends the write as failed.
function watchStorage() {
  const db = Module.IDBFS.dbs && Module.IDBFS.dbs['/user'];
  if (db) {
    db.addEventListener('abort', (e) => {
      if (syncEnd) syncEnd(e.target.error || new Error('the write was aborted'));
    });
  }
}
let syncTimer = null;
function userChanged(path) {
  if (!path || !String(path).startsWith(userRoot + '/')) return;
  clearTimeout(syncTimer);
  syncTimer = setTimeout(syncUser, 0);
}
function watchUserFolder(FS) {
  const close = FS.close, rename = FS.rename, unlink = FS.unlink;
  FS.close = function(stream) {
    const path = stream && stream.path, written = stream && (stream.flags & 3) !== 0;
    const r = close.apply(this, arguments);
    if (written) userChanged(path);
    return r;
  };
  FS.rename = function(from, to) { const r = rename.apply(this, arguments); userChanged(to); return r; };
  FS.unlink = function(path) { const r = unlink.apply(this, arguments); userChanged(path); return r; };
}
function mkdirs(FS, path) {
  let at = '';
  for (const part of path.split('/').filter(Boolean)) {
    at += '/' + part;
    try { FS.mkdir(at); } catch (e) { /* there already */ }
  }
}
function writeFile(FS, path, data) {
  mkdirs(FS, path.substring(0, path.lastIndexOf('/')));
  FS.writeFile(path, data);
}
async function fetchBytes(url) {
  const r = await fetch(url);
  if (!r.ok) throw new Error(`${url}: ${r.status} ${r.statusText}`);
  return new Uint8Array(await r.arrayBuffer());
}
// The game's files: a zip archive, or a folder whose files.json lists them.
async function fetchGame(url) {
  let files = [];
  if (/\.zip($|\?)/i.test(url)) {
    let entries;
    try {
      entries = await TarvZip.read((await fetchBytes(url)).buffer);
    } catch (e) {
      throw new Error(`The game at ${url} cannot be read: ${e.message}.`);
    }
    // A zip may hold the game folder itself or the folder's contents.
    const top = entries.length && entries.every((e) => e.name.includes('/')) &&
        entries.every((e) => e.name.split('/')[0] === entries[0].name.split('/')[0])
        ? entries[0].name.split('/')[0].length + 1 : 0;
    files = entries.map((e) => ({name: e.name.substring(top), data: e.data}));
  } else {
    const base = url.endsWith('/') ? url : url + '/';
    let list;
    try {
      list = JSON.parse(new TextDecoder().decode(await fetchBytes(base + 'files.json')));
    } catch (e) {
      throw new Error(`The game at ${url} cannot be fetched (${e.message}).`);
    }
    files = await Promise.all(list.files.map(async (name) =>
      ({name, data: await fetchBytes(base + name.split('/').map(encodeURIComponent).join('/'))})));
  }
  if (!files.some((f) => f.name.toLowerCase() === 'gamestr.txt')) {
    throw new Error(`What is at ${url} is not a game: it has no gamestr.txt.`);
  }
  return files;
}
async function fetchFonts() {
  try {
    const list = JSON.parse(new TextDecoder().decode(await fetchBytes('fonts/fonts.json')));
    return await Promise.all(list.files.map(async (name) =>
      ({name, data: await fetchBytes('fonts/' + name)})));
  } catch (e) {
    return [];  // the engine then draws no text, and says so in its log
  }
}
function userFiles(FS, dir, prefix, out) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    if (FS.isDir(FS.stat(path).mode)) userFiles(FS, path, prefix + name + '/', out);
    else out.push({name: prefix + name, data: FS.readFile(path)});
  }
  return out;
}
$('tarv-export').onclick = () => {
  if (!Module) return;
  const blob = TarvZip.write(userFiles(Module.FS, userRoot, '', []));
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = starter.name ? `tarv-saves-${starter.name}.zip` : 'tarv-saves.zip';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
};
$('tarv-import').onchange = async (e) => {
  const file = e.target.files[0];
  if (!file || !Module) return;
  try {
    for (const entry of await TarvZip.read(await file.arrayBuffer())) {
      if (entry.name.split('/').includes('..')) continue;
      writeFile(Module.FS, userRoot + '/' + entry.name, entry.data);
    }
    Module.FS.syncfs(false, () => location.reload());
  } catch (err) {
    notice('That file is not a save archive: ' + err.message);
  }
};

// --- Automation --------------------------------------------------------------------
// ?click=MS,X,Y clicks the game picture's point X,Y once MS milliseconds have
// passed, through the page's own mouse events (so through the scaling);
// ?tap=MS,X,Y taps it through the touch events.
// The page point (client coordinates) of the middle of game pixel gx, gy.
function clientPoint(gx, gy) {
  const r = canvas.getBoundingClientRect();
  return [r.left + (gx + shown.ox + 0.5) * r.width / shown.cw,
          r.top + (gy + shown.oy + 0.5) * r.height / shown.ch];
}
window.tarvClientPoint = clientPoint;
function scheduleClick() {
  for (const kind of ['click', 'tap']) {
    const spec = (params.get(kind) || '').split(',').map(Number);
    if (spec.length !== 3 || spec.some(isNaN)) continue;
    const [ms, gx, gy] = spec;
    setTimeout(() => {
      const [x, y] = clientPoint(gx, gy);
      if (kind === 'click') {
        for (const type of ['mousemove', 'mousedown', 'mouseup']) {
          canvas.dispatchEvent(new MouseEvent(type, {clientX: x, clientY: y, button: 0, bubbles: true}));
        }
        return;
      }
      const t = new Touch({identifier: 1, target: canvas, clientX: x, clientY: y});
      canvas.dispatchEvent(new TouchEvent('touchstart', {touches: [t], changedTouches: [t],
                                                         bubbles: true, cancelable: true}));
      canvas.dispatchEvent(new TouchEvent('touchend', {touches: [], changedTouches: [t],
                                                       bubbles: true, cancelable: true}));
    }, ms);
  }
}

let runStart = 0;  // when the engine started, for the result's run time

// --- The run -------------------------------------------------------------------------
// The worklet's capture as far as it got (?capture), or null.
function takeCapture() {
  if (!audio.node || !params.has('capture')) return Promise.resolve(audio.capture);
  if (audio.capture) return Promise.resolve(audio.capture);
  if (audio.closing) return audio.closing.then(() => audio.capture);
  return new Promise((ok) => {
    audio.onCapture = ok;
    audio.node.port.postMessage({sendCapture: true});
    setTimeout(() => ok(audio.capture), 2000);
  });
}
async function finish(code) {
  const FS = Module.FS;
  const result = {code, ms: Math.round(performance.now() - runStart), frames: drawn};
  try {
    $('tarv-trace').textContent = new TextDecoder().decode(FS.readFile('/tmp/trace.jsonl'));
  } catch (e) { /* no trace asked for */ }
  try {
    const png = FS.readFile('/tmp/shot.png');
    let s = '';
    for (let i = 0; i < png.length; i += 0x8000) s += String.fromCharCode.apply(null, png.subarray(i, i + 0x8000));
    $('tarv-shot').src = 'data:image/png;base64,' + btoa(s);
  } catch (e) { /* no picture asked for */ }
  if (audio.ctx) {
    result.audio = {state: audio.ctx.state, ready: audio.ready, pushed: audio.pushed,
                    played: audio.played};
  }
  const capture = await takeCapture();
  if (capture) result.capture = Array.from(capture);
  $('tarv-result').textContent = JSON.stringify(result);
  // Done once the user folders are in IndexedDB.
  syncUser(() => { document.body.dataset.tarvDone = String(code); });
  if (!params.has('headless')) {
    showMessage(code === 0 ? 'The game has ended.' : `The game stopped (${code}).`);
  }
  if (starter.onEnd) starter.onEnd(code);
}
function commandLine() {
  const args = [];
  const headless = params.get('headless') === '1';
  if (headless) args.push('--headless');
  if (headless || params.get('trace') === '1') args.push('--trace', '/tmp/trace.jsonl');
  if (headless) args.push('--screenshot', '/tmp/shot.png');
  for (const name of ['until', 'frames', 'filter', 'answer']) {
    if (params.has(name)) args.push('--' + name, params.get(name));
  }
  if (params.get('integer') === '1') args.push('--integer-scale');
  if (params.has('input')) args.push('--input', '/tmp/input.txt');
  args.push('/game');
  return args;
}
// The engine's build for this browser: tarv.js sleeps by suspending its
// stack with the browser's promise integration for WebAssembly (main runs
// as a promise, the sleep import suspends it); tarv-asyncify.js, for
// browsers without that (or with ?asyncify=1), saves and restores the stack
// with Asyncify, which makes its code slower.
const suspending = typeof WebAssembly === 'object' && typeof WebAssembly.Suspending === 'function' &&
    typeof WebAssembly.promising === 'function' && params.get('asyncify') !== '1';
const engineName = suspending ? 'tarv' : 'tarv-asyncify';

async function loadEngine() {
  document.body.dataset.tarvStage = 'loading';
  await new Promise((ok, bad) => {
    const s = document.createElement('script');
    s.src = engineName + '.js';
    s.onload = ok;
    s.onerror = () => bad();
    document.head.appendChild(s);
  }).catch(() => fail(`The engine (${engineName}.js) could not be loaded.`));
  return typeof createTarv === 'function';
}
// The options of createTarv for this build: the suspending build's main is
// wrapped by WebAssembly.promising when the module is instantiated.
function engineOptions(options) {
  if (!suspending) return options;
  options.instantiateWasm = (imports, receive) => {
    fetch(engineName + '.wasm').then((r) => {
      if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.instantiate(bytes, imports)).then(({instance, module}) => {
      const exports = Object.assign({}, instance.exports);
      exports.main = WebAssembly.promising(instance.exports.main);
      receive({exports}, module);
    }).catch((e) => fail(`The engine (${engineName}.wasm) could not be loaded: ${e.message || e}.`));
    return {};
  };
  return options;
}
// Runs the engine's main with `args`; resolves when it returns (the
// Asyncify build returns at its first sleep, and tells its end through
// the page's finished()).
async function runMain(args) {
  if (!suspending) return Module.callMain(args);
  const argv = ['./this.program', ...args];
  const table = Module._malloc((argv.length + 1) * 4);
  argv.forEach((arg, i) => {
    const size = Module.lengthBytesUTF8(arg) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(arg, at, size);
    Module.HEAP32[(table >> 2) + i] = at;
  });
  Module.HEAP32[(table >> 2) + argv.length] = 0;
  return Module._main(argv.length, table);
}

// ?bench=1: the script machine's arithmetic loop and the full composition
// timed in this page, each beside the native figure given as native_vm
// (millions of loop iterations a second) and native_compose (frames a
// second), as scripts/web --bench passes them; only=vm|compose times one.
async function runBench() {
  if (!await loadEngine()) return;
  document.body.dataset.tarvStage = 'bench';
  let engine;
  try {
    engine = await createTarv(engineOptions({noInitialRun: true, print: log, printErr: log}));
  } catch (e) {
    return fail('The engine could not start: ' + e);
  }
  const seconds = Number(params.get('seconds') || 3);
  const rows = [['vm', 'script machine, arithmetic loop', 'M loops/s'],
                ['compose', 'composition, 1280x720 with 32 sprites', 'frames/s']];
  const result = {};
  const lines = [];
  for (const [i, [key, what, unit]] of rows.entries()) {
    if (params.has('only') && params.get('only') !== key) continue;
    showMessage(`Timing the ${what}...`);
    // The stage tells a driver that measures processor time when to look.
    document.body.dataset.tarvStage = 'timing-' + key;
    await new Promise((ok) => setTimeout(ok, 300));  // lets the page show it, the driver see it
    const t0 = performance.now();
    const browser = engine._tarv_web_bench(i, seconds);
    const wall = (performance.now() - t0) / 1000;
    document.body.dataset.tarvStage = 'bench';
    const native = Number(params.get('native_' + key) || 0);
    result[key] = {browser, wall, native: native || null, ratio: native ? browser / native : null,
                   engine: engineName};
    lines.push(`${what}: ${browser.toFixed(1)} ${unit} in the browser` +
               (native ? `, ${native.toFixed(1)} natively: ${(browser / native).toFixed(2)} of native` : ''));
  }
  showMessage(lines.join('\n'));
  $('tarv-result').textContent = JSON.stringify(result);
  document.body.dataset.tarvDone = '0';
}

async function start(given) {
  if (given) {
    starter = given;
    userRoot = '/user/' + given.user;
  }
  if (typeof WebAssembly !== 'object') return fail('This browser cannot run WebAssembly, which the game needs.');
  if (params.get('bench') === '1') return runBench();
  if (!window.indexedDB) return fail('This browser keeps no storage for this page (a private window?), so the game cannot keep its saves.');
  try {
    await new Promise((ok, bad) => {
      const r = indexedDB.open('tarv-probe');
      r.onsuccess = () => { r.result.close(); ok(); };
      r.onerror = () => bad(r.error);
    });
  } catch (e) {
    return fail('This browser refuses storage to this page (a private window?), so the game cannot keep its saves.');
  }
  document.body.dataset.tarvStage = 'fetching';
  const gameUrl = params.get('game') || 'game/';
  let game, fonts, input = null;
  try {
    [game, fonts] = await Promise.all([starter.files || fetchGame(gameUrl), fetchFonts()]);
    if (params.has('input')) input = await fetchBytes(params.get('input'));
  } catch (e) {
    return fail(e.message);
  }
  if (typeof TarvMusic === 'object' && game.some((f) => /\.mid$/i.test(f.name))) TarvMusic.preload();
  if (!await loadEngine()) return;
  document.body.dataset.tarvStage = 'starting';
  const page = {openCanvas: (w, h) => { push({type: EV.focusGained}); },
                closeCanvas: () => {}, setTitle: (t) => { document.title = t; },
                screenSize: () => [screen.width, screen.height], outputSize, setFullscreen,
                draw, nextEvent: () => events.shift(), openBox, boxAnswer: () => boxAnswer,
                openSettings, settingsAnswer: () => settingsAnswer, closeSettings,
                setCursor, textInput: (on) => { textInput = on; }, audioOpen, audioAhead,
                audioPush, audioClose, finished: finish,
                openUrl: (url) => !!window.open(url, '_blank', 'noopener')};
  try {
    Module = await createTarv(engineOptions({
      tarvPage: page,
      noInitialRun: true,
      print: (t) => { console.log(t); log(t); },
      printErr: (t) => { console.warn(t); log(t); if (starter.onMessage) starter.onMessage(t); },
      onAbort: (what) => fail('The engine stopped on an internal error: ' + what),
      // The user folders' places, read by the engine as on a desktop.
      preRun: [(m) => {
        m.ENV.XDG_DATA_HOME = userRoot + '/data';
        m.ENV.XDG_CONFIG_HOME = userRoot + '/config';
      }],
    }));
  } catch (e) {
    return fail('The engine could not start: ' + e);
  }
  window.tarvModule = Module;  // for automation and the browser's console
  window.tarvAudio = audio;
  document.body.dataset.tarvStage = 'mounting';
  const FS = Module.FS;
  for (const f of game) writeFile(FS, '/game/' + f.name, f.data);
  for (const f of fonts) writeFile(FS, '/fonts/' + f.name, f.data);
  if (input) writeFile(FS, '/tmp/input.txt', input);
  mkdirs(FS, userRoot);
  FS.mount(Module.IDBFS, {}, userRoot);
  await new Promise((ok) => FS.syncfs(true, (err) => {
    if (err) notice('The saves kept in this browser could not be read: ' + err);
    ok();
  }));
  mkdirs(FS, userRoot + '/data');
  mkdirs(FS, userRoot + '/config');
  watchUserFolder(FS);
  watchStorage();
  document.body.dataset.tarvStage = 'running';
  canvas.focus();
  scheduleClick();
  runStart = performance.now();
  try {
    await runMain(commandLine());
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) fail('The engine stopped on an internal error: ' + e);
  }
}
// The start page starts the engine itself: TarvPage.play({files, user, name,
// onMessage, onEnd}) runs the game of `files` ([{name, data}], paths in the
// game folder) with its user folders in the IndexedDB database of `user`,
// and tells the engine's messages (standard error) and its exit code.
window.TarvPage = {play: (given) => start(given)};
if (!('tarvStartPage' in document.body.dataset)) start();
})();
