// Puts a stored light or dark choice on the page before its first paint, so a dark page never
// flashes light. Anything else, or blocked storage, leaves the page following the system.
(function () {
  try {
    var theme = window.localStorage.getItem('veltrane.theme');
    if (theme === 'light' || theme === 'dark') {
      document.documentElement.setAttribute('data-theme', theme);
    }
  } catch (e) {
    // Storage blocked: follow the system.
  }
})();
