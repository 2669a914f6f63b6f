// What the browser checks' steps (page_run.py --do) ask of a page, injected
// before the page's own scripts. What they see is recorded as data-check-*
// attributes of <body>, which compare.py reads from the page's DOM.
window.tarvCheck = (() => {
  const $ = (id) => document.getElementById(id);
  const record = (name, value) => { document.body.dataset['check' + name] = String(value); };
  // The picture fills the screen (the demo's 4:3 on a 4:3 screen).
  const fills = () => {
    const r = $('tarv-canvas').getBoundingClientRect();
    return !!document.fullscreenElement && Math.abs(r.width - screen.width) < 1 &&
           Math.abs(r.height - screen.height) < 1;
  };
  const holds = (dir, name) => {
    const FS = window.tarvModule.FS;
    return FS.readdir(dir).some((n) => n[0] !== '.' && (FS.isDir(FS.stat(dir + '/' + n).mode)
                                                         ? holds(dir + '/' + n, name) : n === name));
  };
  return {
    playing: () => document.title === 'Tarv demo',  // the demo's loop runs
    done: () => !!document.body.dataset.tarvDone,
    reloaded: () => performance.getEntriesByType('navigation')[0].type === 'reload' &&
                    !!document.body.dataset.tarvDone,
    fills,
    fullscreen: () => record('Fullscreen', document.fullscreenElement === $('tarv-stage') && fills()),
    ring: () => record('Ring', !$('tarv-pointer').hidden),
    pressed: (name) => record(name, window.tarvPressed.join()),
    saved: () => record('Saved', holds('/user', 'play.dat')),
    settings: () => record('Settings',
        document.querySelectorAll('#tarv-settings input[type=radio]').length + ' choices, ' +
        document.querySelectorAll('#tarv-settings input[type=checkbox]').length + ' switch'),
  };
})();
