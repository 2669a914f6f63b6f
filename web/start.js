// The start page: opens a game the player brings (a folder, a zip or
// several files, dropped on the page or chosen), keeps the games played here
// in IndexedDB with their files so they open again without choosing them,
// and starts the engine through page.js (TarvPage.play) with the game's
// files and a user folder of the game's own, so saves never mix.
'use strict';
(() => {
const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);
let engineStarted = false;  // an engine runs once per page; another game reloads it

// --- Messages and progress ----------------------------------------------------
// A problem in plain words, shown on the start panel; automation reads it as
// the run's result.
function problem(text) {
  showPanel();
  progress(null);
  const p = $('tarv-start-error');
  p.textContent = text;
  p.hidden = false;
  $('tarv-result').textContent = JSON.stringify({error: text});
  document.body.dataset.tarvDone = 'error';
}
function progress(text, done, total) {
  $('tarv-progress').hidden = text === null;
  if (text === null) return;
  $('tarv-progress-text').textContent = text;
  const bar = $('tarv-progress-bar');
  if (total > 0) { bar.max = total; bar.value = done; } else bar.removeAttribute('value');
}
function megabytes(bytes) {
  return (bytes / 1048576).toFixed(bytes < 10485760 ? 1 : 0) + ' MB';
}
function showPanel() {
  document.body.classList.remove('tarv-playing');
}

// --- The games kept in this browser ----------------------------------------------
// Database "tarv-games": store "games" holds {id, name, count, bytes, added,
// played}; store "files" holds each file's bytes as a Blob under the
// key [id, path]. A game's saves are elsewhere: page.js keeps them in the
// database of its user folder ("/user/" + id).
let dbPromise = null;
function database() {
  if (!dbPromise) {
    dbPromise = new Promise((ok, bad) => {
      if (!window.indexedDB) return bad(new Error('no IndexedDB'));
      const r = indexedDB.open('tarv-games', 1);
      r.onupgradeneeded = () => {
        r.result.createObjectStore('games', {keyPath: 'id'});
        r.result.createObjectStore('files');
      };
      r.onsuccess = () => ok(r.result);
      r.onerror = () => bad(r.error);
    });
  }
  return dbPromise;
}
function done(request) {
  return new Promise((ok, bad) => {
    request.onsuccess = () => ok(request.result);
    request.onerror = () => bad(request.error);
  });
}
function committed(tx) {
  return new Promise((ok, bad) => {
    tx.oncomplete = () => ok();
    tx.onerror = tx.onabort = () => bad(tx.error || new Error('the transaction was aborted'));
  });
}
const gameFiles = (id) => IDBKeyRange.bound([id, ''], [id, []]);  // every path sorts below []

async function listGames() {
  const db = await database();
  const games = await done(db.transaction('games').objectStore('games').getAll());
  return games.sort((a, b) => b.played - a.played);
}
async function updateGame(id, changes) {
  const db = await database();
  const tx = db.transaction('games', 'readwrite');
  const store = tx.objectStore('games');
  const game = await done(store.get(id));
  if (game) store.put(Object.assign(game, changes));
  await committed(tx);
}
async function forget(id) {
  const db = await database();
  const tx = db.transaction(['games', 'files'], 'readwrite');
  tx.objectStore('games').delete(id);
  tx.objectStore('files').delete(gameFiles(id));
  await committed(tx);
}
// Keeps the game's files (replacing an earlier copy of the same game) a
// few at a time, so the bar moves and no transaction grows too large.
async function remember(game, files) {
  const db = await database();
  let tx = db.transaction('files', 'readwrite');
  tx.objectStore('files').delete(gameFiles(game.id));
  await committed(tx);
  let stored = 0;
  for (let i = 0; i < files.length; i += 32) {
    tx = db.transaction('files', 'readwrite');
    for (const f of files.slice(i, i + 32)) {
      tx.objectStore('files').put(new Blob([f.data]), [game.id, f.name]);
      stored += f.data.length;
    }
    await committed(tx);
    progress(`Keeping the game in this browser: ${megabytes(stored)} of ${megabytes(game.bytes)}`,
             stored, game.bytes);
  }
  tx = db.transaction('games', 'readwrite');
  tx.objectStore('games').put(game);
  await committed(tx);
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
}
async function recall(id) {
  const db = await database();
  const tx = db.transaction(['games', 'files']);
  const [game, names, blobs] = await Promise.all([
    done(tx.objectStore('games').get(id)),
    done(tx.objectStore('files').getAllKeys(gameFiles(id))),
    done(tx.objectStore('files').getAll(gameFiles(id)))]);
  if (!game || !names.length) return null;
  const files = [];
  let read = 0;
  for (let i = 0; i < blobs.length; ++i) {
    files.push({name: names[i][1], data: new Uint8Array(await blobs[i].arrayBuffer())});
    read += blobs[i].size;
    if (i % 16 === 15 || i === blobs.length - 1) {
      progress(`Reading ${game.name}: ${megabytes(read)} of ${megabytes(game.bytes)}`,
               read, game.bytes);
    }
  }
  return {game, files};
}

async function showGames() {
  let games = [];
  try {
    games = await listGames();
  } catch (e) {
    $('tarv-start-error').textContent = 'This browser keeps no storage for this page (a private ' +
        'window?): games open, but are not kept for next time.';
    $('tarv-start-error').hidden = false;
  }
  const list = $('tarv-games');
  list.textContent = '';
  for (const g of games) {
    const li = document.createElement('li');
    li.className = 'tarv-game';
    const play = document.createElement('button');
    play.className = 'tarv-game-play';
    play.type = 'button';
    play.textContent = g.name;
    play.onclick = () => openKept(g.id);
    const info = document.createElement('span');
    info.className = 'tarv-game-info';
    info.textContent = `${g.count} files, ${megabytes(g.bytes)}, last played ` +
        new Date(g.played).toLocaleDateString();
    const remove = document.createElement('button');
    remove.className = 'tarv-game-forget';
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.onclick = async () => {
      if (!confirm(`Remove "${play.textContent}" from this browser? Its saves stay, and come ` +
                   'back when the game is opened again.')) return;
      await forget(g.id).catch(() => {});
      showGames();
    };
    li.append(play, info, remove);
    list.appendChild(li);
  }
  $('tarv-recent').hidden = !games.length;
}

// --- What the player brought --------------------------------------------------------
// Each as {path, file} (a File, read later) or {path, data}.
function chosenFiles(input) {
  return [...input.files].map((f) => ({path: f.webkitRelativePath || f.name, file: f}));
}
// The dropped items, folders walked. The entries must be taken while the
// drop event runs; the walk may come later.
function droppedFiles(transfer) {
  const entries = [...transfer.items].filter((i) => i.kind === 'file')
      .map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
  if (!entries.length) return Promise.resolve([...transfer.files].map((f) => ({path: f.name, file: f})));
  const out = [];
  const walk = async (entry) => {
    if (entry.isFile) {
      out.push({path: entry.fullPath.replace(/^\/+/, ''),
                file: await new Promise((ok, bad) => entry.file(ok, bad))});
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (let batch; (batch = await new Promise((ok, bad) => reader.readEntries(ok, bad))).length;) {
        for (const e of batch) await walk(e);
      }
    }
  };
  return entries.reduce((p, e) => p.then(() => walk(e)), Promise.resolve()).then(() => out);
}

const kNoGame = 'This is not a game: a game folder holds a file named gamestr.txt (and the ' +
    'scripts in an obj\\ folder). Choose the game\'s own folder, or a zip of it.';
const kNoObj = 'This game folder has no obj\\ folder, where the game\'s scripts are, so it ' +
    'cannot start. Choose the whole game folder (the one with gamestr.txt and obj\\ in it), ' +
    'or a zip of it.';

// The game in what was brought: the folder of the shallowest gamestr.txt,
// its files renamed relative to it. The main script itself is the engine's
// to find; the page only refuses a folder without any scripts (no obj\
// folder and no obj archive), before starting the engine for nothing.
function gameIn(items, label) {
  const depth = (p) => p.split('/').length;
  const marks = items.filter((i) => /(^|\/)gamestr\.txt$/i.test(i.path))
      .sort((a, b) => depth(a.path) - depth(b.path));
  if (!marks.length) return {error: kNoGame};
  const root = marks[0].path.substring(0, marks[0].path.length - 'gamestr.txt'.length);
  const files = items.filter((i) => i.path.startsWith(root))
      .map((i) => Object.assign({}, i, {name: i.path.substring(root.length)}))
      .filter((f) => f.name.split('/').every((part) => part && part !== '.' && part !== '..'));
  if (!files.some((f) => /^obj\//i.test(f.name) || /^obj\.at2$/i.test(f.name))) {
    return {error: kNoObj};
  }
  const name = root ? root.replace(/\/$/, '').split('/').pop() : label.replace(/\.zip$/i, '');
  return {name: name || 'game', files};
}

// Reads, checks, keeps and plays what the player brought.
async function openBrought(items) {
  $('tarv-start-error').hidden = true;
  if (!items.length) return;
  const label = items.length === 1 ? items[0].path.split('/').pop() : '';
  if (items.length === 1 && /\.zip$/i.test(label)) {
    progress('Reading ' + label, 0, 0);
    try {
      const entries = await TarvZip.read(await items[0].file.arrayBuffer());
      items = entries.map((e) => ({path: e.name, data: e.data}));
    } catch (e) {
      return problem(`${label} cannot be read as a zip archive: ${e.message}.`);
    }
  }
  const found = gameIn(items, label);
  if (found.error) return problem(found.error);
  const files = found.files;
  const bytes = files.reduce((n, f) => n + (f.file ? f.file.size : f.data.length), 0);
  let read = 0;
  for (const [i, f] of files.entries()) {
    if (!f.data) {
      f.data = new Uint8Array(await f.file.arrayBuffer());
      read += f.data.length;
      if (i % 16 === 15 || i === files.length - 1) {
        progress(`Reading ${found.name}: ${megabytes(read)} of ${megabytes(bytes)}`, read, bytes);
      }
    }
  }
  const stamp = files.find((f) => f.name.toLowerCase() === 'gamestr.txt').data;
  const id = 'g' + TarvZip.crc32(stamp).toString(16).padStart(8, '0');
  const old = (await listGames().catch(() => [])).find((g) => g.id === id);
  const game = {id, name: found.name, count: files.length, bytes,
                added: old ? old.added : Date.now(), played: Date.now()};
  let kept = true;
  try {
    await remember(game, files.map((f) => ({name: f.name, data: f.data})));
  } catch (e) {
    kept = false;
  }
  if (kept && engineStarted) return location.assign(playUrl(id));
  play(game, files.map((f) => ({name: f.name, data: f.data})), {
    isNew: !old,
    warning: kept ? '' : 'This game could not be kept in this browser (is its storage full?): ' +
                         'it plays now, but must be chosen again next time.'});
}
async function openKept(id) {
  if (engineStarted) return location.assign(playUrl(id));
  $('tarv-start-error').hidden = true;
  let kept;
  try {
    kept = await recall(id);
  } catch (e) {
    kept = null;
  }
  if (!kept) return problem('That game is no longer kept in this browser: choose its folder again.');
  updateGame(id, {played: Date.now()}).catch(() => {});
  play(kept.game, kept.files, {});
}
function playUrl(id) {
  const p = new URLSearchParams(params);
  p.set('play', id);
  return '?' + p.toString();
}

// --- The run ---------------------------------------------------------------------------
// how: {warning: a notice to show, isNew: the game was not kept before}.
function play(game, files, how) {
  engineStarted = true;
  history.replaceState(null, '', playUrl(game.id));  // a reload plays the game again
  progress('Starting the engine', 0, 0);
  document.body.classList.add('tarv-playing');
  if (how.warning) {
    $('tarv-notice').textContent = how.warning;
    $('tarv-notice').hidden = false;
  }
  let missingScript = null;
  TarvPage.play({
    files, user: game.id, name: game.name,
    // The engine says which main script it could not read; the page says
    // it in plain words when the run has ended.
    onMessage: (text) => {
      const m = /cannot read the main script ("(?:[^"\\]|\\.)*")/.exec(text);
      if (m) missingScript = JSON.parse(m[1]);
    },
    onEnd: () => {
      if (!missingScript) {
        // Under the page's closing words, the way back to the list.
        const back = document.createElement('a');
        back.href = 'start.html';
        back.textContent = 'Other games';
        back.className = 'tarv-back';
        $('tarv-message').append(back);
        return;
      }
      $('tarv-message').hidden = true;
      problem(`This game cannot start: its main script ${missingScript} is missing. The ` +
              'second line of gamestr.txt names it. Choose the whole game folder, or a zip of it.');
      // A game that never started is not kept, unless it replaced an earlier copy.
      if (how.isNew) forget(game.id).then(showGames, () => {});
    },
  });
}
// The progress line goes once the engine runs.
new MutationObserver(() => {
  if (document.body.dataset.tarvStage === 'running') progress(null);
}).observe(document.body, {attributes: true, attributeFilter: ['data-tarv-stage']});

// --- Choosing and dropping ---------------------------------------------------------------
for (const id of ['tarv-pick-folder', 'tarv-pick-files']) {
  $(id).addEventListener('change', (e) => {
    const items = chosenFiles(e.target);
    e.target.value = '';
    openBrought(items).catch((err) => problem('The files could not be read: ' + err.message));
  });
}
const drop = $('tarv-drop');
document.addEventListener('dragover', (e) => {
  if (document.body.classList.contains('tarv-playing')) return;
  e.preventDefault();
  drop.classList.add('tarv-over');
});
document.addEventListener('dragleave', (e) => {
  if (!e.relatedTarget) drop.classList.remove('tarv-over');
});
document.addEventListener('drop', (e) => {
  if (document.body.classList.contains('tarv-playing')) return;
  e.preventDefault();
  drop.classList.remove('tarv-over');
  droppedFiles(e.dataTransfer).then(openBrought)
      .catch((err) => problem('The dropped files could not be read: ' + err.message));
});
// The game's keys are the game's only while it plays; on the panel the
// keyboard moves between the buttons as on any page.
window.addEventListener('keydown', (e) => {
  if (!document.body.classList.contains('tarv-playing')) e.stopImmediatePropagation();
}, true);

showGames().then(() => { if (params.has('play')) openKept(params.get('play')); });
})();
