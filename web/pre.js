// Runs inside the module before main: the data folder on IndexedDB, and its write-back.
//
// /data is an IDBFS mount, read back from IndexedDB before main starts (a run dependency), so the
// preference stores open on what the last visit left. Module.grPersist(now) writes the folder back:
// the engine's SQLite layer asks for it after each change (now = false: once the current call has
// returned, coalesced) and the window when the page hides (now = true). One write-back runs at a
// time; a request during one runs again after it.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('gr-data');
  FS.syncfs(true, function (err) {
    if (err) console.warn('gaterunner: the saved data could not be read back: ' + err);
    removeRunDependency('gr-data');
  });
});

Module.grPersist = (function () {
  var running = false, again = false, scheduled = false;
  function run() {
    scheduled = false;
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('gaterunner: the data could not be saved: ' + err);
      if (Module.onPersisted) Module.onPersisted(err);
      if (again) { again = false; run(); }
    });
  }
  return function (now) {
    if (now) { run(); return; }
    if (!scheduled) { scheduled = true; setTimeout(run, 0); }
  };
})();

// The tab is going away: a last write-back (the hidden page has already saved on pause).
addEventListener('pagehide', function () { Module.grPersist(true); });
